#pragma once

#include <cstddef>
#include <string>

namespace auren::HelpText {

// The width help is wrapped at: the terminal's columns when standard output
// is a terminal that tells them, else 80.
std::size_t width();

// `text` with every line longer than `width` characters broken at spaces.
// A line of the form "  <name>   <description>" continues under its
// description; any other line continues under its own indentation. A word
// longer than the room left stands on a line of its own. Widths are counted
// in code points; lines that fit are kept as they are.
std::string wrapped(const std::string& text, std::size_t width);

}  // namespace auren::HelpText
