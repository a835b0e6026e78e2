#pragma once

#include <string>
#include <string_view>

namespace auren {

// A text cut into its leading white space (line breaks included), its core
// and its trailing white space; the three joined give the text back. A text
// of white space only is all leading, with an empty core.
struct WhitespaceEdges {
    std::string leading;
    std::string core;
    std::string trailing;

    static WhitespaceEdges of(std::string_view text);

    bool operator==(const WhitespaceEdges&) const = default;
};

}  // namespace auren
