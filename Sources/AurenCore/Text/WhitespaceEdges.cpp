#include "AurenCore/Text/WhitespaceEdges.hpp"

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

WhitespaceEdges WhitespaceEdges::of(std::string_view text) {
    WhitespaceEdges edges;
    edges.core = Unicode::trimmedWhitespace(text);
    if (edges.core.empty()) {
        edges.leading = std::string(text);
        return edges;
    }
    // Only white space stands before the core, so its first occurrence is it.
    const std::size_t at = text.find(edges.core);
    edges.leading = std::string(text.substr(0, at));
    edges.trailing = std::string(text.substr(at + edges.core.size()));
    return edges;
}

}  // namespace auren
