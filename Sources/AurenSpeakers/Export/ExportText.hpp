#pragma once

#include <string>
#include <string_view>

namespace auren::ExportText {

// The text on one line: every run of White_Space or control (Cc) code
// points between two other characters becomes one space, runs at both ends
// are dropped, everything else is kept byte for byte.
std::string singleLine(std::string_view text);

// Whether singleLine gives the empty text: nothing but White_Space and Cc.
bool isBlank(std::string_view text);

}  // namespace auren::ExportText
