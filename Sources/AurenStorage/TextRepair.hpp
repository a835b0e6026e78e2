#pragma once

#include <string>
#include <string_view>

namespace auren {

// `bytes` as UTF-8 text, each byte that is not part of a well-formed sequence
// replaced by U+FFFD. Used for entry names, which the file system keeps as bytes.
std::string replacingInvalidUTF8(std::string_view bytes);

}  // namespace auren
