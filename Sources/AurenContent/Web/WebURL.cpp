/*
 * Cuts the host out of the address text by its separators alone: the scheme up to its colon, "//",
 * the authority up to the first "/", "?" or "#", then user info and port dropped.
 */
#include "AurenContent/Web/WebURL.hpp"

namespace auren {

std::optional<std::string> WebURL::host() const {
    const std::string_view text = absoluteString;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !isLetter(text.front())) return std::nullopt;
    std::size_t colon = 1;
    while (colon < text.size() &&
           (isLetter(text[colon]) || isDigit(text[colon]) || text[colon] == '+' || text[colon] == '-' ||
            text[colon] == '.'))
        ++colon;
    if (colon >= text.size() || text[colon] != ':') return std::nullopt;
    const std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    std::string_view authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    // Colons inside brackets belong to the address, so this form is handled before any port is
    // cut: "[::1]:80" gives "::1", and an unclosed bracket gives nothing.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return std::nullopt;
    return std::string(host);
}

}  // namespace auren
