/*
 * Finds a page's declared character set by stepping through its opening bytes from left to right,
 * without building a tree. The main loop passes over comments, tags and raw text, and hands each
 * opening meta tag to meta(), which weighs its attributes together. Both work through one scanner
 * whose cursor is shared state: a tag's name is read first, then its attributes until none is
 * left, and only then does the cursor tell where to go on. A meta tag that yields no known
 * encoding does not end the search.
 */
#include "AurenContent/HTML/CharsetPrescan.hpp"

#include <algorithm>
#include <vector>

#include "AurenContent/HTML/HTMLNames.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren::HTMLReader {

namespace {

std::string foldedBytes(std::string_view bytes) {
    std::string folded(bytes);
    for (char& byte : folded) byte = TagScanner::folded(byte);
    return folded;
}

}  // namespace

// The page's bytes are folded but the pattern is not, so a pattern has to be given in folded form.
// Testing index against the size first keeps the subtraction from wrapping around.
bool CharsetPrescan::starts(std::string_view pattern, std::size_t index) const {
    if (index > bytes_.size() || bytes_.size() - index < pattern.size()) return false;
    for (std::size_t offset = 0; offset < pattern.size(); ++offset)
        if (TagScanner::folded(bytes_[index + offset]) != pattern[offset]) return false;
    return true;
}

std::optional<HTMLEncoding> CharsetPrescan::encoding() {
    std::size_t at = 0;
    while (at < bytes_.size()) {
        if (starts("<!--", at)) {
            std::optional<std::size_t> end;
            for (std::size_t index = at; index + 4 < bytes_.size(); ++index) {
                // The ending may share its hyphens with the opening: for <!--> at 0, the three
                // bytes from 2 already match, and the scan goes on at 5.
                if (bytes_.substr(index + 2, 3) == "-->") {
                    end = index + 5;
                    break;
                }
                // This ending may not borrow the opening's hyphens: with index at least at + 2,
                // the match begins at at + 4 or later.
                if (index >= at + 2 && index + 5 < bytes_.size() && bytes_.substr(index + 2, 4) == "--!>") {
                    end = index + 6;
                    break;
                }
            }
            if (!end) return std::nullopt;
            at = *end;
            continue;
        }
        if (bytes_[at] == '<') {
            scanner_.setCursor(at);
            if (const std::optional<TagScanner::TagName> tag = scanner_.tagName()) {
                if (!tag->closing && tag->name == "meta") {
                    if (std::optional<HTMLEncoding> found = meta()) return found;
                    at = scanner_.cursor() + 1;
                    continue;
                }
                // Reading the attributes out moves the cursor through the tag; a bare search for
                // '>' could stop inside a quoted value such as title="a>b".
                while (scanner_.attribute()) {
                }
                at = scanner_.cursor() + 1;
                if (!tag->closing) {
                    if (tag->name == "plaintext") return std::nullopt;
                    // Markup inside such an element is only text, so a meta there must not count.
                    // The inner loop leaves at on the matching end tag, which the next round reads
                    // like any other tag.
                    if (prescanRawText().contains(tag->name)) {
                        while (at < bytes_.size() && !scanner_.endTag(tag->name, at)) ++at;
                        if (at >= bytes_.size()) return std::nullopt;
                    }
                }
                continue;
            }
        }
        // Reached when no tag name was found here, as for a doctype; everything up to the next '>'
        // is passed over.
        if (starts("<!", at) || starts("</", at) || starts("<?", at)) {
            const std::size_t close = bytes_.find('>', at);
            if (close == std::string_view::npos) return std::nullopt;
            at = close + 1;
            continue;
        }
        ++at;
    }
    return std::nullopt;
}

// Name and value are both folded, which lets meta() compare them in any case. The value stays raw
// bytes here and is repaired only once it is taken as a label.
std::optional<CharsetPrescan::FoundAttribute> CharsetPrescan::attribute() {
    const std::optional<Attribute> found = scanner_.attribute();
    if (!found) return std::nullopt;
    return FoundAttribute{
        UTF8::replacingIllFormed(foldedBytes(bytes_.substr(found->nameStart, found->nameEnd - found->nameStart))),
        foldedBytes(bytes_.substr(found->valueStart, found->valueEnd - found->valueStart))};
}

std::optional<HTMLEncoding> CharsetPrescan::meta() {
    std::vector<std::string> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    std::optional<std::string> charsetLabel;
    while (const std::optional<FoundAttribute> found = attribute()) {
        // The first attribute of a name wins; repeats are ignored.
        if (std::find(seen.begin(), seen.end(), found->name) != seen.end()) continue;
        seen.push_back(found->name);
        if (found->name == "http-equiv") {
            if (found->value == "content-type") gotPragma = true;
        } else if (found->name == "content") {
            if (!charsetLabel) {
                if (std::optional<std::string> label = charset(found->value)) {
                    charsetLabel = std::move(label);
                    needPragma = true;
                }
            }
        } else if (found->name == "charset") {
            // Overrides a label taken from content, whichever comes first, and lifts the need for
            // http-equiv.
            charsetLabel = UTF8::replacingIllFormed(found->value);
            needPragma = false;
        }
    }
    // A label from content counts only beside http-equiv="content-type", which may come after it,
    // so this is judged once all attributes are read.
    if (!needPragma || (*needPragma && !gotPragma) || !charsetLabel) return std::nullopt;
    return HTMLReader::encoding(*charsetLabel);
}

std::optional<std::string> CharsetPrescan::charset(std::string_view content) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t found = content.find("charset", at);
        if (found == std::string_view::npos) return std::nullopt;
        at = found + 7;
        while (at < content.size() && TagScanner::isWhiteSpace(content[at])) ++at;
        // The word without '=' is no declaration, and the search resumes behind it: in "charset
        // charset=utf-8" the first match fails at index 8, the second gives utf-8.
        if (at >= content.size() || content[at] != '=') continue;
        ++at;
        while (at < content.size() && TagScanner::isWhiteSpace(content[at])) ++at;
        if (at >= content.size()) return std::nullopt;
        const char first = content[at];
        if (first == '"' || first == '\'') {
            const std::size_t close = content.find(first, at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            return UTF8::replacingIllFormed(content.substr(at + 1, close - at - 1));
        }
        std::size_t end = at;
        while (end < content.size() && !TagScanner::isWhiteSpace(content[end]) && content[end] != ';') ++end;
        return UTF8::replacingIllFormed(content.substr(at, end - at));
    }
}

}  // namespace auren::HTMLReader
