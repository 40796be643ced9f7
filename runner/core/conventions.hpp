#pragma once

namespace testrun {

// Which conventions a run follows, resolved once and passed down; code paths differ on it
// only where the behaviour does.
//   Frame: the frame's own (the default of RunSettings): experimental options behind -Z,
//          substring filters, an empty selection that passes, the terse JUnit document,
//          a fresh thread per test.
//   Cpp:   what C++ teams expect of a test executable (the default of testrun::main): no
//          gate, glob and tag filters, an empty selection by name filters that fails,
//          --repeat, the fuller JUnit document, reused worker threads, a listing into a
//          closed pipe that ends quietly.
enum class Conventions { Frame, Cpp };

}  // namespace testrun
