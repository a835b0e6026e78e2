/*
 * Turns the styled text of PDF pages into page records, and a finished book structure into a
 * readable document. `bookPages` first finds the body size over all pages, then has `styledLine`
 * rebuild each line with its size and its small runs. `document` works at the other end: it makes
 * a section of each chapter and hands the paragraphs before the first one to
 * `documentFromParagraphs`, which also handles books without chapters. Ranges and offsets in
 * styled text count UTF-16 units, while chapter positions count paragraphs.
 */
#include "AurenContent/PDF/PDFReader.hpp"

#include <map>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"
#include "AurenContent/Reading/PlainTextReader.hpp"
#include "AurenContent/Reading/ReadableDocumentBuilder.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFReader {

namespace {

// The size with the largest count, ties to the larger size.
double dominantSize(const std::map<double, std::size_t>& counts, bool positiveOnly) {
    // Sizes 10 and 12 with 50 units each give 12. With no entry to choose from the result is 0,
    // and `styledLine` looks for no small runs when the body size is 0.
    double best = 0;
    std::size_t bestCount = 0;
    for (const auto& [size, count] : counts) {
        if (positiveOnly && size <= 0) continue;
        if (count > bestCount || (count == bestCount && size > best)) {
            best = size;
            bestCount = count;
        }
    }
    return best;
}

bool isLineBreakUnit(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// The UTF-16 ranges of the text's lines (a line ends at any line break;
// CR LF is one break).
std::vector<std::pair<std::size_t, std::size_t>> lineRanges(const std::u16string& units) {
    // For "a\r\n\r\nb" the ranges are [0, 1), [3, 3) and [5, 6): a blank line is kept as an empty
    // range, while a break at the very end opens no further line.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0;
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (!isLineBreakUnit(units[at])) continue;
        ranges.emplace_back(start, at);
        if (units[at] == u'\r' && at + 1 < units.size() && units[at + 1] == u'\n') ++at;
        start = at + 1;
    }
    if (start < units.size()) ranges.emplace_back(start, units.size());
    return ranges;
}

bool isSpaceUnit(char16_t unit) { return Unicode::isWhitespace(unit); }

const UnicodeRegex& listItemPattern() {
    // "3) Setup" and "a. Setup" count as list items; "3. Setup" does not, so a numbered heading is
    // still possible.
    static const UnicodeRegex pattern("^\\s*([-\u2013\u2014\u2022*\u00B7\u25AA\u25E6]|\\(?[0-9]{1,3}\\)|\\(?[a-zA-Z][.)])\\s");
    return pattern;
}

// The need for a letter keeps out lines made only of digits or signs.
bool isHeadingCandidate(const std::string& paragraph) {
    return Graphemes::count(paragraph) <= 80 && PlainTextReader::looksLikeTitle(paragraph) &&
           Graphemes::any(paragraph, Characters::isLetter) && !listItemPattern().isMatched(paragraph);
}

bool hasNonSpace(const std::optional<std::string>& text) {
    return text && !Unicode::isBlank(*text);
}

}  // namespace

// Builds the line from the parts of the runs that fall inside `range`, so a run may span several
// lines, and text that no run covers is left out. `range` counts from the start of the page, the
// returned offsets from the start of the trimmed line.
StyledLine styledLine(const StyledPage& page, std::pair<std::size_t, std::size_t> range, double bodySize) {
    const std::u16string units = UTF16::units(page.text);
    std::u16string built;
    std::vector<PDFBookStructure::SmallRun> small;
    std::map<double, std::size_t> counts;
    for (const StyledPage::Run& run : page.runs) {
        const std::size_t from = std::max(run.start, range.first);
        const std::size_t to = std::min(run.start + run.length, range.second);
        if (from >= to || from >= units.size()) continue;
        std::u16string text = units.substr(from, std::min(to, units.size()) - from);
        // These characters go before any offset is taken, since each one left for later removal
        // would shift the offsets after it by one.
        std::erase(text, char16_t{0xFEFF});
        counts[run.size] += to - from;
        // With a body size of 10 a run of size 8 can be a reference and one of 8.5 cannot. This
        // bound is stricter than the 95 % used for footnote lines.
        if (bodySize > 0 && run.size > 0 && run.size <= 0.8 * bodySize) {
            std::size_t lead = 0;
            while (lead < text.size() && isSpaceUnit(text[lead])) ++lead;
            std::size_t tail = text.size();
            while (tail > lead && isSpaceUnit(text[tail - 1])) --tail;
            const std::string label = UTF16::decoded(std::u16string_view(text).substr(lead, tail - lead));
            if (PDFBookStructure::isMarkerText(label))
                small.push_back({static_cast<std::int64_t>(built.size() + lead), static_cast<std::int64_t>(tail - lead), label});
        }
        built += text;
    }
    std::size_t lead = 0;
    while (lead < built.size() && isSpaceUnit(built[lead])) ++lead;
    // Up to here offsets include the leading white space. In "  word3" the run is found at 6 and
    // ends up at 4, its place in "word3".
    for (PDFBookStructure::SmallRun& run : small) run.offset -= static_cast<std::int64_t>(lead);
    return {PDFBookStructure::trimmedSpaces(UTF16::decoded(built)), dominantSize(counts, false), std::move(small)};
}

// Takes two passes, because a run can be called small only once the body size of the whole book is
// known. A stop request is checked before each page of the second pass and throws, so no partial
// result is returned.
BookPages bookPages(const std::vector<std::optional<StyledPage>>& pages, std::stop_token stop) {
    std::map<double, std::size_t> counts;
    for (const std::optional<StyledPage>& page : pages)
        if (page)
            for (const StyledPage::Run& run : page->runs) counts[run.size] += run.length;
    BookPages made;
    made.bodySize = dominantSize(counts, true);
    for (const std::optional<StyledPage>& page : pages) {
        if (stop.stop_requested()) throw CancellationError();
        // A missing page still gets an empty record, which keeps record positions equal to page
        // positions.
        PDFBookStructure::Page record;
        if (page) {
            std::vector<std::string> lines;
            for (const auto& range : lineRanges(UTF16::units(page->text))) {
                StyledLine line = styledLine(*page, range, made.bodySize);
                if (!line.text.empty()) {
                    // Among equal lines the last size wins, but runs are kept per occurrence,
                    // empty lists included, because `marked` finds them by position.
                    record.lineSizes[line.text] = line.size;
                    record.smallRuns[line.text].push_back(std::move(line.small));
                }
                lines.push_back(std::move(line.text));
            }
            for (std::size_t index = 0; index < lines.size(); ++index) record.text += (index == 0 ? "" : "\n") + lines[index];
        }
        made.pages.push_back(std::move(record));
    }
    return made;
}

// The extension is cut only after one of the prefixes has been found, so "report.docx" on its own
// stays as it is. The prefix must match in case, the extension need not.
std::string cleanTitle(std::string_view title) {
    std::string cleaned = Unicode::trimmedWhitespace(title);
    for (const std::string_view prefix : {"Microsoft Word - ", "Microsoft PowerPoint - "}) {
        if (!cleaned.starts_with(prefix)) continue;
        cleaned.erase(0, prefix.size());
        for (const std::string_view suffix : {".docx", ".doc", ".pptx", ".ppt"}) {
            if (cleaned.size() >= suffix.size() &&
                Unicode::lowercased(cleaned.substr(cleaned.size() - suffix.size())) == suffix)
                cleaned.erase(cleaned.size() - suffix.size());
        }
    }
    return cleaned;
}

ReadableDocument documentFromParagraphs(const std::vector<std::string>& paragraphs,
                                        const std::optional<std::string>& declaredTitle,
                                        const std::optional<std::string>& author) {
    std::optional<std::string> title;
    if (declaredTitle && !declaredTitle->empty()) title = declaredTitle;
    ReadableDocument::Builder builder;
    std::size_t walk = 0;
    // A lone paragraph is never taken as the title here. A first paragraph that differs from the
    // declared title stays in the text and is judged like the rest.
    if (paragraphs.size() >= 2 && PlainTextReader::looksLikeTitle(paragraphs[0])) {
        bool heads = false;
        if (!title) {
            title = paragraphs[0];
            heads = true;
        } else if (ReadableDocument::sameTitle(*title, paragraphs[0])) {
            heads = true;
        }
        if (heads) {
            if (const std::optional<std::string> cleaned = ReadableDocument::clean(paragraphs[0])) {
                std::string oneLine = *cleaned;
                std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
                builder.heading(oneLine, 1);
            }
            walk = 1;
        }
    }
    while (walk < paragraphs.size()) {
        // One or two candidates in a row become headings if an ordinary paragraph follows and the
        // paragraph before them ended its sentence. After "It was over.", the run "Part Two", "The
        // Road" followed by prose gives two headings; a run of three, or one at the very end,
        // stays as paragraphs.
        std::size_t runEnd = walk;
        while (runEnd < paragraphs.size() && isHeadingCandidate(paragraphs[runEnd])) ++runEnd;
        const std::size_t run = runEnd - walk;
        const bool follows = runEnd < paragraphs.size();
        const bool startsRight = walk == 0 || PDFBookStructure::endsSentence(paragraphs[walk - 1]);
        if (run >= 1 && run <= 2 && follows && startsRight) {
            for (std::size_t index = walk; index < runEnd; ++index) {
                if (const std::optional<std::string> cleaned = ReadableDocument::clean(paragraphs[index])) {
                    std::string oneLine = *cleaned;
                    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
                    builder.heading(oneLine, 2);
                }
            }
        } else {
            for (std::size_t index = walk; index < runEnd; ++index) builder.paragraph(paragraphs[index]);
        }
        if (follows) builder.paragraph(paragraphs[runEnd]);
        // The paragraph at `runEnd` is already written, so the next round starts behind it and
        // checks its ending through `paragraphs[walk - 1]`. After a run at the end, `walk` is one
        // past the size, which ends the loop.
        walk = runEnd + 1;
    }
    return ReadableDocument(title, author, std::nullopt, std::move(builder.sections));
}

// Negative chapter positions are raised to 0 and ends are held to the number of paragraphs.
// Chapters need to be in rising order, as each one ends where the next begins; one that starts
// behind its successor gets an empty body.
ReadableDocument document(const PDFBookStructure::Book& book, const std::optional<std::string>& declaredTitle,
                          const std::optional<std::string>& author) {
    if (book.chapters.empty()) return documentFromParagraphs(book.paragraphs, declaredTitle, author);
    const auto first = static_cast<std::size_t>(std::max<std::int64_t>(0, book.chapters.front().paragraph));
    const std::vector<std::string> frontMatter(book.paragraphs.begin(),
                                               book.paragraphs.begin() + static_cast<std::ptrdiff_t>(std::min(first, book.paragraphs.size())));
    const ReadableDocument front = documentFromParagraphs(frontMatter, declaredTitle, author);
    // The last case is for front matter of a single paragraph, from which `documentFromParagraphs`
    // takes no title because it asks for at least two.
    std::optional<std::string> title;
    if (hasNonSpace(declaredTitle))
        title = declaredTitle;
    else if (front.title)
        title = front.title;
    else if (frontMatter.size() == 1 && PlainTextReader::looksLikeTitle(frontMatter[0]))
        title = frontMatter[0];

    std::vector<ReadableDocument::Section> sections;
    if (first > 0) sections = front.sections;
    for (std::size_t index = 0; index < book.chapters.size(); ++index) {
        const PDFBookStructure::Book::Chapter& chapter = book.chapters[index];
        const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, chapter.paragraph));
        const std::size_t to = index + 1 < book.chapters.size()
                                   ? static_cast<std::size_t>(std::max<std::int64_t>(0, book.chapters[index + 1].paragraph))
                                   : book.paragraphs.size();
        std::vector<std::string> body;
        for (std::size_t p = from; p < std::min(to, book.paragraphs.size()); ++p) body.push_back(book.paragraphs[p]);
        const std::string key = ReadableDocument::titleKey(chapter.label);
        std::string spelled;
        // Drops opening paragraphs that spell out the label, which the section already carries as
        // its title. With the key "a b c", paragraphs with keys "a" and "b c" both go, as "a"
        // begins the key and "a b c" completes it; any further text makes the candidate too long
        // and stops the loop. The added space keeps "chapter 1" from matching the start of
        // "chapter 12".
        while (!body.empty()) {
            const std::string t = ReadableDocument::titleKey(body.front());
            if (t.empty()) break;
            const std::string candidate = spelled.empty() ? t : spelled + " " + t;
            if (candidate != key && !key.starts_with(candidate + " ")) break;
            body.erase(body.begin());
            spelled = candidate;
        }
        sections.emplace_back(chapter.label, 2, std::move(body));
    }
    return ReadableDocument(title, author, std::nullopt, std::move(sections));
}

}  // namespace auren::PDFReader
