#pragma once

#include <chrono>
#include <string>

namespace auren::NumberText {

// The one way a double is spelled in messages, logs, descriptions and
// fingerprints: the shortest digits that read back to the same value, with
// ".0" after whole numbers ("12.0", "0.1", "1e-05", "1e+16", "nan", "-inf").
// Stored fingerprints depend on it: never change it.
std::string describe(double value);

// The value with exactly `decimals` digits after the point, as C's "%.Nf"
// writes it in the POSIX locale: a point whatever the user's locale, no
// grouping, correctly rounded ("3.8", "-0.0", "nan", "inf").
std::string fixed(double value, int decimals);

// A duration in seconds for messages: whole seconds as an integer ("30"),
// anything else with one decimal ("2.5", "30.0" for 30.04 s). The whole
// seconds and the fraction are converted apart, so long durations keep
// their nanoseconds.
std::string seconds(std::chrono::nanoseconds duration);

}  // namespace auren::NumberText
