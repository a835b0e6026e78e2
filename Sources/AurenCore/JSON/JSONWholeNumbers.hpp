#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace auren::JSONWholeNumbers {

// The whole numbers a JSON object holds at `paths` (keys joined by "."), by
// path, for readers that must not see the JSON library's types (a module
// built beside another copy of it). A path that is missing or null
// anywhere along the way is left out; other keys are ignored. Throws
// JSONDecodingError, naming the value's path, when the text is not a JSON
// object, a value along a path is not an object, or a value at a path is
// not a whole number from `minimum` to `maximum`.
struct Request {
    std::vector<std::string> paths;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
};
std::map<std::string, std::int64_t> read(std::string_view text, const Request& request);

}  // namespace auren::JSONWholeNumbers
