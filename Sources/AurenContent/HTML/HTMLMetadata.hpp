#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/HTML/HTMLNode.hpp"

namespace auren::HTMLReader {

// A page's title, author and language, read from its parsed tree.
struct Metadata {
    // The text of the first `title` element, as the parser gives it.
    std::optional<std::string> title{};
    std::optional<std::string> author{};
    std::optional<std::string> language{};

    // The `meta` names that give an author, in the order they count.
    static constexpr std::array<std::string_view, 3> authorNames = {"author", "dc.creator", "dcterms.creator"};

    Metadata() = default;
    explicit Metadata(const HTMLNode& root);

    bool operator==(const Metadata&) const = default;
};

}  // namespace auren::HTMLReader
