#pragma once

// The code under test.
inline int sum(int a, int b) {
  return a + b;
}
