#pragma once

#include <string>

namespace auren::NumberText {

// The one way a double is spelled in messages, logs, descriptions and
// fingerprints: the shortest digits that read back to the same value, with
// ".0" after whole numbers ("12.0", "0.1", "1e-05", "1e+16", "nan", "-inf").
// Stored fingerprints depend on it: never change it.
std::string describe(double value);

}  // namespace auren::NumberText
