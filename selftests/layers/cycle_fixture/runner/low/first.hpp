#pragma once
// Declares what second.cpp uses.
