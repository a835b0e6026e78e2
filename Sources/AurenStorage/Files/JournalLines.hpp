#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace auren {

// Cuts the bytes of a JSON-lines journal into its complete lines. Every
// journal reader uses it, so that a line torn by a crash is seen the same
// way everywhere: never decoded, only reported.
namespace JournalLines {

struct Split {
    std::vector<std::string> lines;  // each without its line feed; empty lines kept
    bool tornTail = false;           // the data did not end with a line feed

    bool operator==(const Split&) const = default;
};

// n line feeds give n complete lines; whatever follows the last line feed
// is the torn tail, dropped. Empty data gives no lines and no torn tail.
Split split(std::string_view data);

}  // namespace JournalLines

}  // namespace auren
