#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// A web address as a page reported it: its absolute text, already encoded
// (the page loader takes it from the browser engine, which percent-encodes
// and punycodes it). Two addresses are equal when their texts are.
struct WebURL {
    std::string absoluteString{};

    WebURL() = default;
    explicit WebURL(std::string absolute) : absoluteString(std::move(absolute)) {}

    // The host of a hierarchical address ("scheme://[user@]host[:port]/..."),
    // as encoded in the text, without the brackets of an IPv6 literal;
    // nothing for an address without an authority ("about:blank",
    // "data:...") or with an empty host ("file:///tmp").
    std::optional<std::string> host() const;

    bool operator==(const WebURL&) const = default;
};

}  // namespace auren
