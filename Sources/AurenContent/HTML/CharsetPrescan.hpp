#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/HTML/HTMLEncoding.hpp"
#include "AurenContent/HTML/TagScanner.hpp"

namespace auren::HTMLReader {

// The character set a page declares in its first bytes, found without
// parsing it, as the HTML standard's prescan finds it: `meta charset`, or
// `meta http-equiv="content-type"` with a charset in its `content`; comments
// and the content of raw-text elements skipped.
class CharsetPrescan {
public:
    // Scans at most the first 1024 bytes of `page`.
    explicit CharsetPrescan(std::string_view page) : bytes_(page.substr(0, 1024)), scanner_(bytes_) {}

    // The declared encoding, none when there is none (or an unknown one).
    std::optional<HTMLEncoding> encoding();

    // The label after "charset=" in a `content` value.
    static std::optional<std::string> charset(std::string_view content);

private:
    struct FoundAttribute {
        std::string name;
        std::string value;
    };
    std::optional<HTMLEncoding> meta();
    std::optional<FoundAttribute> attribute();
    bool starts(std::string_view pattern, std::size_t index) const;

    std::string_view bytes_;
    TagScanner scanner_;
};

}  // namespace auren::HTMLReader
