#pragma once

#include <string>
#include <string_view>

namespace auren {

// A meeting's name as one line of a listing or a message: cut at every line
// break (line feed, vertical tab, form feed, carriage return, a carriage
// return and line feed together, U+0085, U+2028, U+2029) and at every tab,
// the empty pieces dropped and the rest joined with one space each. Breaks
// at either end vanish and a run of them becomes one space; spaces and every
// other character are kept as they are (unlike ExportText::singleLine, which
// folds all white space).
std::string oneLineName(std::string_view name);

}  // namespace auren
