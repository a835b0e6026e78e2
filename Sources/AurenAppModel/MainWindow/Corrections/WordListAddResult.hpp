#pragma once

#include <string>
#include <vector>

namespace auren {

// What adding lines to the word list did: the message to show and the lines
// to leave in the add field, in order.
struct WordListAddResult {
    std::string message;
    std::vector<std::string> unadded;
    bool operator==(const WordListAddResult&) const = default;
};

}  // namespace auren
