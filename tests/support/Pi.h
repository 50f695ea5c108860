// π for the tests' own reference formulas, in one place: a test program compiles several of its
// sources as one unit, where a constant of each source's own would clash.
#pragma once

namespace qvtest {

constexpr double kPi = 3.14159265358979323846;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

}  // namespace qvtest
