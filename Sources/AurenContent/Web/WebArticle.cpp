/*
 * Cleans the text taken from a web page, drops blocks that are empty or mere marks, and derives a
 * word count, a document and a spoken text from the rest. `assemble` filters the raw blocks and
 * passes the survivors to the constructor, which cleans the texts once more; that changes nothing,
 * since cleaning a clean text gives the same text. `spokenText` is built from `document`, so a
 * change there is heard too. The noise marks and the bracket pattern also go into the page script.
 */
#include "AurenContent/Web/WebArticle.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"
#include "AurenContent/Reading/ReadingScript.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"

namespace auren {

namespace WebArticleText {

// Dropped by the cleaning rule unless it is white space: control (Cc) and
// format (Cf) characters and noncharacter code points.
bool isDroppedScalar(char32_t c) {
    // Tab and line feed are control characters too, so this is true for them; `sanitized` has to
    // test for white space first.
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_NONCHARACTER_CODE_POINT);
}

std::optional<std::string> sanitizedPresent(std::optional<std::string> text) {
    // A present text that cleans to nothing stays present as "", unlike in `sanitizedNonEmpty`.
    if (!text) return std::nullopt;
    return WebArticle::sanitized(*text);
}

// An empty text becomes absent.
std::optional<std::string> sanitizedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string clean = WebArticle::sanitized(*text);
    // Tested after cleaning, so a text of only spaces or format characters is absent as well.
    if (clean.empty()) return std::nullopt;
    return clean;
}

}  // namespace WebArticleText

const std::string& WebArticle::Block::text() const {
    // The spelled-out return type matters: without it the lambda would return a copy, and the
    // caller would get a reference to a dead temporary.
    return std::visit([](const auto& block) -> const std::string& { return block.text; }, value);
}

std::optional<std::int64_t> WebArticle::Block::headingLevel() const {
    if (const auto* heading = std::get_if<Heading>(&value)) return heading->level;
    return std::nullopt;
}

WebArticle::WebArticle(WebURL url, std::string_view title, std::optional<std::string> byline,
                       std::optional<std::string> siteName, std::optional<std::string> language,
                       std::vector<Block> blocks)
    : url(std::move(url)),
      title(sanitized(title)),
      byline(WebArticleText::sanitizedPresent(std::move(byline))),
      siteName(WebArticleText::sanitizedPresent(std::move(siteName))),
      language(WebArticleText::sanitizedPresent(std::move(language))),
      blocks(std::move(blocks)) {
    // `this->` is needed, as the parameter of the same name hides the member and has already been
    // moved from.
    for (Block& block : this->blocks)
        std::visit([](auto& part) { part.text = sanitized(part.text); }, block.value);
}

std::string WebArticle::sanitized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A space is only noted when white space is met and written in front of the next kept
    // character, so a run at the end never reaches the output.
    bool spacePending = false;
    for (std::size_t i = 0; i < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, i);
        i += scalar.length;
        if (Unicode::isWhitespaceOrNewline(scalar.value)) {
            // White space before the first kept character is forgotten, which trims the start.
            if (!out.empty()) spacePending = true;
            continue;
        }
        // Leaves `spacePending` as it is: "a", space, U+200B, space, "b" gives "a b", while "a",
        // U+200B, "b" gives "ab".
        if (WebArticleText::isDroppedScalar(scalar.value)) continue;
        if (spacePending) out += ' ';
        UTF8::appendScalar(out, scalar.value);
        spacePending = false;
    }
    return out;
}

const std::set<std::string>& WebArticle::noiseMarks() {
    // Entries must be in sanitised, lower-case form, or the lookup in `assemble` can never hit
    // them. The link sign is listed with and without U+FE0F because cleaning keeps that variation
    // selector.
    static const std::set<std::string> marks = {
        "#",     "\u00B6", "\u00A7", "\U0001F517", "\U0001F517\uFE0F", "permalink", "* * *",
        "***",   "\u2042", "~",      "\u2014",     "---",              "\u00B7 \u00B7 \u00B7", "\u2767",
    };
    return marks;
}

bool WebArticle::isBracketMark(std::string_view sanitizedText) {
    // Compiled on the first call and kept. "[1], [2]" is a mark; "see [1]" is not, since the whole
    // text has to match.
    static const UnicodeRegex pattern(bracketMarkPattern);
    return pattern.matchesEntirely(sanitizedText);
}

WebArticle WebArticle::assemble(Parts parts) {
    std::vector<Block> blocks;
    blocks.reserve(parts.raw.size());
    for (auto& [level, raw] : parts.raw) {
        std::string text = sanitized(raw);
        // The tests need the cleaned text: " Permalink " becomes "permalink" and is dropped, while
        // "Permalink to this" stays.
        if (text.empty() || isBracketMark(text) || noiseMarks().contains(Unicode::lowercased(text))) continue;
        if (level >= 1 && level <= 6) {
            blocks.push_back(Block::heading(level, std::move(text)));
        } else {
            blocks.push_back(Block::paragraph(std::move(text)));
        }
    }
    std::string title = sanitized(parts.title.value_or(""));
    // The host is read here, before the address is moved into the article below.
    if (title.empty()) title = sanitized(parts.url.host().value_or(parts.url.absoluteString));
    // Only the first block is compared: with the title "My Post", a leading "MY POST" heading
    // goes, but the same heading after a paragraph stays. A title taken from the host is compared
    // in the same way.
    if (!blocks.empty() && blocks.front().headingLevel() &&
        Unicode::caseFolded(blocks.front().text()) == Unicode::caseFolded(title))
        blocks.erase(blocks.begin());
    return WebArticle(std::move(parts.url), title, WebArticleText::sanitizedNonEmpty(parts.byline),
                      WebArticleText::sanitizedNonEmpty(parts.siteName),
                      WebArticleText::sanitizedNonEmpty(parts.language), std::move(blocks));
}

std::string WebArticle::address() const { return sanitized(url.absoluteString); }

std::int64_t WebArticle::words(std::string_view text) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // A failure in ICU is not reported; it gives 0, as an empty text does.
    if (U_FAILURE(status) || !iterator) return 0;
    iterator->setText(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    std::int64_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        const int32_t rule = iterator->getRuleStatus();
        // The rule status belongs to the segment that ends at the current boundary. The range from
        // UBRK_WORD_NONE up to its limit marks spaces and punctuation; letters, numbers, kana and
        // ideographs have values outside it.
        if (rule < UBRK_WORD_NONE || rule >= UBRK_WORD_NONE_LIMIT) ++count;
    }
    return count;
}

std::int64_t WebArticle::wordCount() const {
    // Only block texts are added up; the title and byline count nothing.
    std::int64_t count = 0;
    for (const Block& block : blocks) count += words(block.text());
    return count;
}

ReadableDocument WebArticle::document() const {
    ReadableDocument::Builder builder;
    for (const Block& block : blocks) {
        std::visit(Overloaded{[&](const Block::Heading& heading) { builder.heading(heading.text, heading.level); },
                              [&](const Block::Paragraph& paragraph) { builder.paragraph(paragraph.text); }},
                   block.value);
    }
    std::optional<std::string> author;
    if (byline) {
        std::string_view name = *byline;
        // The space is part of the test: "By Jane Doe" gives "Jane Doe", but "Byron" is left
        // whole. A name shorter than three characters is fine, as `substr` stops at its end.
        if (Unicode::lowercased(name.substr(0, 3)) == "by ") name.remove_prefix(3);
        author = WebArticleText::sanitizedNonEmpty(std::string(name));
    }
    return ReadableDocument(title, std::move(author), language, std::move(builder.sections));
}

std::string WebArticle::spokenText() const { return ReadingScript(document()).text(); }

}  // namespace auren
