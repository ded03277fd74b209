// Doubles as the encoder writes them: the text of printf's "%.17g" (used
// inside the codec only).
#pragma once

#include <cstddef>

namespace jc {

// Room that writeDouble needs at most.
constexpr std::size_t kDoubleTextMax = 32;

// Writes the finite value as "%.17g" writes it (17 significant digits,
// rounded to nearest with ties to even, trailing zeros dropped, exponential
// form below 1e-4 and from 1e17) at out; returns the end of the text.
char* writeDouble(double value, char* out);

}  // namespace jc
