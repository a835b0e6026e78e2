#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace auren::HTMLReader {

// One attribute as the scanner found it: byte ranges of its name and value
// (an empty value range where a value would start when it has none).
struct Attribute {
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    // The value was written without quotes.
    bool unquoted = false;

    bool operator==(const Attribute&) const = default;
};

// A byte-level scanner of tag names and attributes over a page's bytes, in
// the way of the HTML standard's encoding prescan: white space is TAB, LF,
// FF, CR and SP, and letters fold in ASCII only. Its operations read at the
// cursor and move it; it never reads outside the bytes.
class TagScanner {
public:
    struct TagName {
        std::string name;  // lower case
        bool closing = false;
    };

    explicit TagScanner(std::string_view bytes, std::size_t cursor = 0) : bytes_(bytes), cursor_(cursor) {}

    std::size_t cursor() const noexcept { return cursor_; }
    void setCursor(std::size_t cursor) noexcept { cursor_ = cursor; }

    // With the cursor at a "<": the tag's name and whether it closes; the
    // cursor then at the end of the name. None (cursor unmoved) when no
    // ASCII letter follows the "<" (or "</").
    std::optional<TagName> tagName();

    // The next attribute; none with the cursor at the tag's ">" or at the
    // end of the bytes.
    std::optional<Attribute> attribute();

    // Whether "</" + `name` (letters folded) starts at `index` and is
    // followed by white space, "/", ">" or the end. Does not move the cursor.
    bool endTag(std::string_view name, std::size_t index) const;

    static bool isWhiteSpace(char byte) noexcept {
        return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
    }
    static char folded(char byte) noexcept { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; }

private:
    std::optional<Attribute> value(std::size_t nameStart, std::size_t nameEnd);

    std::string_view bytes_;
    std::size_t cursor_;
};

}  // namespace auren::HTMLReader
