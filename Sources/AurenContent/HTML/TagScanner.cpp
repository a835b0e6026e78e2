/*
 * Reads tag names and attributes out of raw page bytes, one item per call, without building a
 * tree. A caller puts the cursor at a "<", takes the name with `tagName`, then calls `attribute`
 * until it gives none; `value` finishes an attribute once its "=" is passed. Attributes come back
 * as byte ranges into the page, not as copies. After the last one the cursor stands at the tag's
 * ">" or at the end of the bytes, which tells a finished tag from a cut-off one.
 */
#include "AurenContent/HTML/TagScanner.hpp"

#include "AurenCore/Text/UTF8.hpp"

namespace auren::HTMLReader {

namespace {

bool isASCIILetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

}  // namespace

// The "<" itself is not checked. For "</Div >" the result is "div", closing, with the cursor at
// index 5, the space. The cursor is written only on success.
std::optional<TagScanner::TagName> TagScanner::tagName() {
    std::size_t index = cursor_ + 1;
    bool closing = false;
    if (index < bytes_.size() && bytes_[index] == '/') {
        closing = true;
        ++index;
    }
    if (index >= bytes_.size() || !isASCIILetter(bytes_[index])) return std::nullopt;
    const std::size_t start = index;
    while (index < bytes_.size() && !isWhiteSpace(bytes_[index]) && bytes_[index] != '/' && bytes_[index] != '>')
        ++index;
    std::string name(bytes_.substr(start, index - start));
    for (char& byte : name) byte = folded(byte);
    cursor_ = index;
    return TagName{UTF8::replacingIllFormed(name), closing};
}

// Slashes between attributes are skipped like white space. An attribute cut off by the end of the
// bytes is dropped, not returned in part.
std::optional<Attribute> TagScanner::attribute() {
    while (cursor_ < bytes_.size() && (isWhiteSpace(bytes_[cursor_]) || bytes_[cursor_] == '/')) ++cursor_;
    if (cursor_ >= bytes_.size() || bytes_[cursor_] == '>') return std::nullopt;
    const std::size_t nameStart = cursor_;
    // So a leading "=" starts a name: "=x=1" has the name "=x" and the value "1". The step also
    // guarantees progress.
    ++cursor_;  // the first byte belongs to the name, whatever it is
    for (;;) {
        if (cursor_ >= bytes_.size()) return std::nullopt;
        const char byte = bytes_[cursor_];
        if (isWhiteSpace(byte)) {
            const std::size_t nameEnd = cursor_;
            while (cursor_ < bytes_.size() && isWhiteSpace(bytes_[cursor_])) ++cursor_;
            if (cursor_ >= bytes_.size()) return std::nullopt;
            // No "=" follows, so the attribute has no value and the cursor already stands at what
            // comes next: in "a b=1", at the "b".
            if (bytes_[cursor_] != '=') return Attribute{nameStart, nameEnd, cursor_, cursor_, false};
            ++cursor_;
            return value(nameStart, nameEnd);
        }
        if (byte == '/' || byte == '>') return Attribute{nameStart, cursor_, cursor_, cursor_, false};
        if (byte == '=') {
            const std::size_t nameEnd = cursor_;
            ++cursor_;
            return value(nameStart, nameEnd);
        }
        ++cursor_;
    }
}

std::optional<Attribute> TagScanner::value(std::size_t nameStart, std::size_t nameEnd) {
    while (cursor_ < bytes_.size() && isWhiteSpace(bytes_[cursor_])) ++cursor_;
    if (cursor_ >= bytes_.size()) return std::nullopt;
    const char first = bytes_[cursor_];
    if (first == '"' || first == '\'') {
        const std::size_t start = cursor_ + 1;
        // Only the same quote closes the value, so a ">" or the other quote inside it is plain
        // content. The range leaves the quotes out.
        const std::size_t close = bytes_.find(first, start);
        if (close == std::string_view::npos) {
            cursor_ = bytes_.size();
            return std::nullopt;
        }
        cursor_ = close + 1;
        return Attribute{nameStart, nameEnd, start, close, false};
    }
    // "a=>" has an empty value, and the ">" stays unread so that the next call sees the tag's end.
    if (first == '>') return Attribute{nameStart, nameEnd, cursor_, cursor_, false};
    // A "/" does not end an unquoted value: "href=/a/b" gives "/a/b".
    const std::size_t start = cursor_;
    while (cursor_ < bytes_.size() && !isWhiteSpace(bytes_[cursor_]) && bytes_[cursor_] != '>') ++cursor_;
    if (cursor_ >= bytes_.size()) return std::nullopt;
    return Attribute{nameStart, nameEnd, start, cursor_, true};
}

// Only the page's bytes are folded, so `name` must be in lower case already.
bool TagScanner::endTag(std::string_view name, std::size_t index) const {
    if (index >= bytes_.size() || bytes_[index] != '<') return false;
    const std::size_t length = 2 + name.size();
    if (bytes_.size() - index < length) return false;
    if (bytes_[index + 1] != '/') return false;
    for (std::size_t offset = 0; offset < name.size(); ++offset) {
        if (folded(bytes_[index + 2 + offset]) != name[offset]) return false;
    }
    const std::size_t after = index + length;
    // Without this check "</scripts>" would pass as the end of "script".
    return after == bytes_.size() || isWhiteSpace(bytes_[after]) || bytes_[after] == '/' || bytes_[after] == '>';
}

}  // namespace auren::HTMLReader
