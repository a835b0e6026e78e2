/*
 * Rewrites markup byte by byte so that the parser meets only elements it can hold, while the
 * walker can still learn the original names. `prepared` runs a `Preparation`, whose loop copies
 * plain text, closes comments plainly and hands tags to `tag`, which passes them on to `startTag`
 * or `endTag`. These share the output and a stack of the open `template`, `svg` and `math`
 * elements. Start and end tags must choose the same replacement for a name, so a change to one
 * needs the matching change in the other.
 */
#include "AurenContent/HTML/HTMLPreparation.hpp"

#include <vector>

#include "AurenContent/HTML/HTMLNames.hpp"
#include "AurenContent/HTML/TagScanner.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren::HTMLReader {

namespace {

bool contains(const NameSet& names, const std::string& name) { return names.find(name) != names.end(); }

// The name is written between double quotes in an attribute, so only characters that cannot end
// the value or open a tag are let through.
bool isPlainName(const std::string& name) {
    for (const char byte : name) {
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        const bool digit = byte >= '0' && byte <= '9';
        if (!letter && !digit && byte != '-' && byte != '_' && byte != ':' && byte != '.') return false;
    }
    return true;
}

// "&" is left alone, so a reference already in the text, such as "&amp;", keeps its meaning.
void appendEscapingLessThan(std::string& out, std::string_view bytes) {
    for (const char byte : bytes) {
        if (byte == '<')
            out += "&lt;";
        else
            out += byte;
    }
}

// Rewrites one page in a single `run`; it holds views of the page and the attribute name, so both
// must outlive it.
class Preparation {
public:
    Preparation(std::string_view bytes, std::string_view nameAttribute) : bytes_(bytes), nameAttribute_(nameAttribute) {
        // Replacements tend to lengthen the page, hence a sixteenth more room than the input.
        out_.reserve(bytes.size() + bytes.size() / 16);
    }

    std::string run() {
        std::size_t at = 0;
        while (at < bytes_.size()) {
            if (bytes_[at] != '<') {
                out_ += bytes_[at++];
                continue;
            }
            if (bytes_.substr(at, 4) == "<!--") {
                const std::optional<std::size_t> end = commentEnd(bytes_, at);
                if (!end) return finishedWithRest(at);
                out_ += "<!--";
                out_ += commentText(bytes_, at, *end);
                out_ += "-->";
                at = *end;
                continue;
            }
            const std::optional<std::size_t> next = tag(at);
            // `tag` gives none once it has written the rest of the page itself, so the loop must
            // not go on.
            if (!next) return UTF8::replacingIllFormed(out_);
            at = *next;
        }
        return UTF8::replacingIllFormed(out_);
    }

private:
    std::string finishedWithRest(std::size_t at) {
        out_.append(bytes_.substr(at));
        return UTF8::replacingIllFormed(out_);
    }

    // Looks through the whole stack, not just its top: inside a `template` within an `svg`, the
    // content still counts as foreign.
    bool inForeign() const {
        for (const std::string& name : stack_)
            if (contains(foreign(), name)) return true;
        return false;
    }

    // The tag at `at`; the index to go on from, none when the page ended.
    std::optional<std::size_t> tag(std::size_t at) {
        TagScanner scanner(bytes_, at);
        const std::optional<TagScanner::TagName> found = scanner.tagName();
        if (!found) {
            // A "<" that starts no tag is copied alone, and reading goes on at the very next byte.
            out_ += '<';
            return at + 1;
        }
        const std::string& name = found->name;
        const std::size_t nameEnd = scanner.cursor();
        std::optional<Attribute> last;
        while (const std::optional<Attribute> attribute = scanner.attribute()) last = attribute;
        const std::size_t close = scanner.cursor();
        // The page ended inside the tag, so its bytes are copied unchanged.
        if (close >= bytes_.size()) {
            out_.append(bytes_.substr(at));
            return std::nullopt;
        }
        if (found->closing) {
            endTag(name, at, close);
            return close + 1;
        }
        // In `<a href=x/>` the slash belongs to the unquoted value, which ends right at the ">",
        // so the tag is not self-closing; in `<a href="x"/>` it is.
        const bool selfClosing =
            bytes_[close - 1] == '/' && !(last && last->unquoted && last->valueEnd == close);
        const bool foreignContent = inForeign();
        const bool honoured =
            selfClosing && (contains(voidElements(), name) || foreignContent || contains(foreign(), name));
        const bool closeNow = honoured || (contains(voidElements(), name) && !foreignContent);
        std::string_view attributes = bytes_.substr(nameEnd, close - nameEnd);
        // `<div/>` does not close a `div`, so the slash goes and `<div>` is written.
        if (selfClosing && !honoured) attributes.remove_suffix(1);

        // Nothing can end `plaintext`, so the rest of the page is escaped here and reading stops.
        if (name == "plaintext" && !foreignContent) {
            const bool inside = !stack_.empty();
            out_ += inside ? "<span>" : "<plaintext>";
            appendEscapingLessThan(out_, bytes_.substr(close + 1));
            out_ += inside ? "</span>" : "</plaintext>";
            return std::nullopt;
        }
        return startTag({name, at, nameEnd, close, attributes, honoured, closeNow});
    }

    struct StartTag {
        const std::string& name;
        std::size_t at;
        std::size_t nameEnd;
        std::size_t close;
        std::string_view attributes;
        bool honoured;
        bool closeNow;
    };

    std::size_t startTag(const StartTag& tag) {
        const std::string& name = tag.name;
        // Read before the push below: the outermost `svg` must still count as outside, so that it
        // keeps its name in the attribute, while the elements within it do not.
        const bool stackWasEmpty = stack_.empty();
        std::string replacement;
        if (!stackWasEmpty) {
            // Raw-text elements keep their name inside opaque ones, since their content is still
            // handled as text; `title` is the exception, becoming a `span` whose content is read
            // as markup.
            replacement = contains(rawText(), name) && name != "title" && !tag.honoured ? name : "span";
        } else if (contains(knownToParser(), name)) {
            replacement = name;
        } else {
            replacement = contains(blockReplaced(), name) ? "div" : "span";
        }
        const bool raw = contains(rawText(), name) && !tag.honoured && !(name == "title" && !stackWasEmpty);
        if (contains(opaque(), name) && !tag.honoured) stack_.push_back(name);

        if (replacement == name) {
            out_.append(bytes_.substr(tag.at, tag.nameEnd - tag.at));
            out_.append(tag.attributes);
            out_ += '>';
        } else {
            out_ += '<';
            out_ += replacement;
            // For `section` this writes `<div`, then `nameAttribute_` with the value "section". It
            // comes before the page's own attributes, and `Walker::attribute` takes the first
            // match.
            if (stackWasEmpty && isPlainName(name)) {
                out_ += ' ';
                out_ += nameAttribute_;
                out_ += "=\"";
                out_ += name;
                out_ += '"';
            }
            std::string_view attributes = tag.attributes;
            // The slash is dropped because the closing tag is written out instead: `<source
            // src="a"/>` ends as a `span` followed at once by `</span>`.
            if (tag.honoured && !attributes.empty()) attributes.remove_suffix(1);
            out_.append(attributes);
            if (tag.closeNow)
                out_ += "></" + replacement + ">";
            else
                out_ += '>';
        }
        if (!raw) return tag.close + 1;
        // Stops at the element's own end tag without consuming it, so the main loop reads it next
        // and `endTag` writes it; with no end tag the content runs to the end of the page.
        const TagScanner ends(bytes_);
        std::size_t end = tag.close + 1;
        while (end < bytes_.size() && !ends.endTag(name, end)) ++end;
        const std::string_view content = bytes_.substr(tag.close + 1, end - (tag.close + 1));
        if (name == "script" || name == "style")
            out_.append(content);
        else
            appendEscapingLessThan(out_, content);
        return end;
    }

    void endTag(const std::string& name, std::size_t at, std::size_t close) {
        // Only the innermost opaque element can be closed. After the pop, an empty stack means it
        // was the outermost one, which `startTag` wrote as a `div` if it was a `template`; a
        // nested one was written as a `span`.
        if (!stack_.empty() && name == stack_.back()) {
            stack_.pop_back();
            if (!stack_.empty())
                out_ += "</span>";
            else
                out_ += contains(blockReplaced(), name) ? "</div>" : "</span>";
            return;
        }
        const bool copied = stack_.empty() ? contains(knownToParser(), name)
                                           : contains(rawText(), name) && name != "title";
        if (copied)
            out_.append(bytes_.substr(at, close + 1 - at));
        else if (stack_.empty() && contains(blockReplaced(), name))
            out_ += "</div>";
        else
            out_ += "</span>";
    }

    std::string_view bytes_;
    std::string_view nameAttribute_;
    std::string out_;
    std::vector<std::string> stack_;
};

}  // namespace

std::optional<std::size_t> commentEnd(std::string_view bytes, std::size_t index) {
    for (std::size_t at = index;; ++at) {
        // The dashes of the opening may serve the closing too: "<!-->" matches at the first step
        // and gives `index` + 5. "--!>" counts only after the full opening, hence the `index` + 2
        // below.
        if (at + 4 >= bytes.size()) return std::nullopt;
        if (bytes.substr(at + 2, 3) == "-->") return at + 5;
        if (at >= index + 2 && at + 5 < bytes.size() && bytes.substr(at + 2, 4) == "--!>") return at + 6;
    }
}

std::string_view commentText(std::string_view bytes, std::size_t start, std::size_t end) {
    // Eight bytes are the least that "<!--" and "--!>" can fill. For "<!--a--!>" the end is 9 and
    // the closing 4, which leaves "a"; for "<!-->" the closing overlaps the opening and the text
    // is empty.
    const std::size_t closing = end - start >= 8 && bytes[end - 2] == '!' ? 4 : 3;
    const std::size_t from = start + 4;
    if (end < closing || end - closing <= from) return {};
    return bytes.substr(from, end - closing - from);
}

std::string prepared(std::string_view text, std::string_view nameAttribute) {
    return Preparation(text, nameAttribute).run();
}

}  // namespace auren::HTMLReader
