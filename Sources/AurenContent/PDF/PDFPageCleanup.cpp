/*
 * Turns raw page text into reading paragraphs: lines cuts and trims each page, pageContent takes
 * running heads and page numbers off the page edges, and reflow joins what is left. Whether an
 * edge line goes depends on the whole book, so a pass first counts what stands at the edges and
 * then judges each page against those counts. A page's position in the vector serves as its page
 * number, so an empty page has to keep its place.
 */
#include "AurenContent/PDF/PDFPageCleanup.hpp"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFReader {

namespace {

bool allASCIIDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lines such as "Chapter 3" end in a number just as running heads do; runningHeadKey uses this
// pattern to leave them alone.
const UnicodeRegex& chapterHeadingPattern() {
    static const UnicodeRegex pattern("^(chapter|part|book|section|lecture|volume)\\s+(\\d{1,4}|[ivxlc]{1,7})$",
                                      UnicodeRegex::Options{.caseInsensitive = true});
    return pattern;
}

const UnicodeRegex& digitRuns() {
    static const UnicodeRegex pattern("\\d+");
    return pattern;
}

bool hyphenatedBreak(std::string_view text) {
    if (text.empty() || text.back() != '-') return false;
    const std::string_view before = text.substr(0, text.size() - 1);
    return !before.empty() && Characters::isLetter(PDFBookStructure::lastCharacter(before));
}

std::string joinLines(const PageLines& lines) {
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) joined += '\n';
        joined += lines[index];
    }
    return joined;
}

// Tallies of the first and last lines of the pages. The top and bottom maps count lines that are
// alike but for their numbers; numberOffset and headKey count the distance from page position to
// printed number, which stays the same while the numbering runs on.
struct EdgeCounts {
    std::map<std::string, int> top;
    std::map<std::string, int> bottom;
    std::map<std::int64_t, int> numberOffset;
    std::map<std::int64_t, int> headKey;
    std::map<std::string, int> headText;

    template <class Key>
    static int of(const std::map<Key, int>& counts, const Key& key) {
        const auto found = counts.find(key);
        return found == counts.end() ? 0 : found->second;
    }
};

EdgeCounts edgeCounts(const std::vector<PageLines>& pages) {
    EdgeCounts counts;
    for (std::size_t position = 0; position < pages.size(); ++position) {
        const PageLines& lines = pages[position];
        if (lines.empty()) continue;
        const auto page = static_cast<std::int64_t>(position);
        const std::string& first = lines.front();
        const std::string& last = lines.back();
        ++counts.top[furnitureKey(first)];
        ++counts.bottom[furnitureKey(last)];
        // A set, so that a page with one line, or with the same line at both edges, counts once
        // below.
        const std::set<std::string> edges{first, last};
        // Printed 15 at position 12 and 16 at position 13 both count for offset 3.
        for (const std::string& edge : edges)
            if (const std::optional<std::int64_t> number = bareNumber(edge)) ++counts.numberOffset[*number - page];
        std::set<std::int64_t> keys;
        std::set<std::string> texts;
        for (const std::string& edge : edges) {
            if (const std::optional<std::int64_t> key = runningHeadKey(edge, page)) {
                keys.insert(*key);
                texts.insert(runningHeadText(edge));
            }
        }
        for (const std::int64_t key : keys) ++counts.headKey[key];
        for (const std::string& text : texts) ++counts.headText[text];
    }
    return counts;
}

const UnicodeRegex& pageNumberPattern() {
    static const UnicodeRegex pattern(
        "^(page\\s+\\d{1,4}(\\s+(of|/)\\s+\\d{1,4})?|\\d{1,4}\\s+(of|/)\\s+\\d{1,4}|[-\u2013\u2014]\\s*\\d{1,4}\\s*[-\u2013"
        "\u2014])$",
        UnicodeRegex::Options{.caseInsensitive = true});
    return pattern;
}

struct EdgeTest {
    const EdgeCounts& counts;
    const std::map<std::string, int>& keyCounts;
    int threshold;
    bool nextNumberCounts;
};

bool isFurniture(const std::string& line, std::int64_t page, const EdgeTest& test,
                 std::set<std::int64_t>& numbered) {
    const bool matchesPattern = pageNumberPattern().isMatched(line);
    const std::optional<std::int64_t> number = bareNumber(line);
    bool furniture = EdgeCounts::of(test.keyCounts, furnitureKey(line)) >= test.threshold || matchesPattern;
    // Once a page has lost a number, another bare number that comes to its edge is not judged by
    // these two rules, since it may belong to the text.
    if (!furniture && !numbered.contains(page) && number) {
        // Two means that this page and one more agree on the offset. At the bottom, a number one
        // above the zero-based position is enough alone, such as 1 on the first page.
        furniture = EdgeCounts::of(test.counts.numberOffset, *number - page) >= 2 ||
                    (test.nextNumberCounts && *number == page + 1);
    }
    if (!furniture) {
        if (const std::optional<std::int64_t> key = runningHeadKey(line, page)) {
            // Left and right pages may carry different heads, so the offset must hold on four
            // pages but the wording on only two.
            furniture = EdgeCounts::of(test.counts.headKey, *key) >= 4 &&
                        EdgeCounts::of(test.counts.headText, runningHeadText(line)) >= 2;
        }
    }
    if (furniture && (number || matchesPattern)) numbered.insert(page);
    return furniture;
}

std::vector<PageLines> furniturePass(const std::vector<PageLines>& pages, int threshold,
                                     std::set<std::int64_t>& numbered) {
    const EdgeCounts counts = edgeCounts(pages);
    std::vector<PageLines> rewritten = pages;
    for (std::size_t position = 0; position < pages.size(); ++position) {
        const PageLines& lines = pages[position];
        if (lines.empty()) continue;
        const auto page = static_cast<std::int64_t>(position);
        // The last line is judged first, so a page number at the bottom is recorded in numbered
        // before the top line is tried.
        const bool lastGoes = isFurniture(lines.back(), page, {counts, counts.bottom, threshold, true}, numbered);
        const bool firstGoes = isFurniture(lines.front(), page, {counts, counts.top, threshold, false}, numbered);
        PageLines kept = lines;
        // A single line is both first and last and may be judged furniture twice, but it can be
        // taken off only once.
        if (kept.size() == 1) {
            if (lastGoes || firstGoes) kept.clear();
        } else {
            if (lastGoes) kept.pop_back();
            if (firstGoes) kept.erase(kept.begin());
        }
        // Cutting again drops blank lines that the removal left at the edge, so the next pass
        // finds text there.
        rewritten[position] = PDFReader::lines(joinLines(kept));
    }
    return rewritten;
}

}  // namespace

PageLines lines(std::string_view text) {
    std::string unified(text);
    if (unified.find('\r') != std::string::npos) {
        std::string out;
        for (std::size_t index = 0; index < unified.size(); ++index) {
            if (unified[index] == '\r') {
                out += '\n';
                // A carriage return with its line feed is one break; counted as two it would leave
                // a blank line, which reflow takes as the end of a paragraph.
                if (index + 1 < unified.size() && unified[index + 1] == '\n') ++index;
            } else {
                out += unified[index];
            }
        }
        unified = std::move(out);
    }
    PageLines found;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = unified.find('\n', start);
        found.push_back(PDFBookStructure::trimmedSpaces(
            std::string_view(unified).substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!found.empty() && found.back().empty()) found.pop_back();
    const auto firstKept = std::find_if(found.begin(), found.end(), [](const std::string& line) { return !line.empty(); });
    found.erase(found.begin(), firstKept);
    return found;
}

std::optional<std::int64_t> bareNumber(std::string_view text) {
    if (text.empty() || text.size() > 4 || !allASCIIDigits(text)) return std::nullopt;
    return std::stoll(std::string(text));
}

// A letter before a larger one is subtracted: "xiv" is 10 - 1 + 5 = 14. Only lower-case letters
// count, so "XIV" gives no value.
std::optional<std::int64_t> romanNumeral(std::string_view text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    const auto value = [](char c) -> std::int64_t {
        switch (c) {
            case 'i': return 1;
            case 'v': return 5;
            case 'x': return 10;
            case 'l': return 50;
            case 'c': return 100;
            default: return 0;
        }
    };
    std::int64_t total = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const std::int64_t here = value(text[index]);
        if (here == 0) return std::nullopt;
        const std::int64_t next = index + 1 < text.size() ? value(text[index + 1]) : 0;
        total += here < next ? -here : here;
    }
    return total;
}

// The last word is tried before the first. "The Sea 15" at position 12 gives 3; "xiv Preface" at
// position 10 gives 100004.
std::optional<std::int64_t> runningHeadKey(std::string_view line, std::int64_t page) {
    if (Graphemes::count(line) > 90 || bareNumber(line) || !Graphemes::any(line, Characters::isLetter))
        return std::nullopt;
    if (chapterHeadingPattern().isMatched(line)) return std::nullopt;
    const std::vector<std::string> words = Graphemes::splitAtWhitespace(line);
    if (words.size() < 2) return std::nullopt;
    for (const std::string& word : {words.back(), words.front()}) {
        if (word.size() <= 4 && allASCIIDigits(word)) return std::stoll(word) - page;
        // The added 100000 keeps Roman offsets apart from Arabic ones, which are at most 9999.
        if (const std::optional<std::int64_t> roman = romanNumeral(word)) return 100000 + *roman - page;
    }
    return std::nullopt;
}

// Numbers are left out so that one head with changing page numbers counts as one text.
std::string runningHeadText(std::string_view line) {
    const std::string key = ReadableDocument::titleKey(line);
    std::string out;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find(' ', start), key.size());
        const std::string word = key.substr(start, end - start);
        const bool numeric = !word.empty() && Graphemes::all(word, Characters::isNumber);
        if (!word.empty() && !numeric && !romanNumeral(word)) out += (out.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

// Each run of digits becomes one sign, so "Page 9" and "page 10" share the key "page #".
std::string furnitureKey(std::string_view line) {
    const std::string numbered = digitRuns().replacingMatches(Unicode::lowercased(line), "#");
    std::string out;
    for (const std::string& word : Graphemes::splitAtWhitespace(numbered)) out += (out.empty() ? "" : " ") + word;
    return out;
}

std::vector<PageLines> pageContent(const std::vector<PageLines>& pages) {
    const std::size_t count = pages.size();
    // In one or two pages repetition proves nothing, so the repeat rule is switched off. Ten pages
    // need 5 lines alike, eleven need 6.
    const int threshold = count <= 2 ? INT_MAX : count <= 4 ? 3 : static_cast<int>((count + 1) / 2);
    std::set<std::int64_t> numbered;
    const std::vector<PageLines> once = furniturePass(pages, threshold, numbered);
    // Taking off one line can expose another, such as a title under a page number, so the counts
    // are made afresh for the new edges.
    return furniturePass(once, threshold, numbered);
}

std::vector<std::string> reflow(const std::vector<PageLines>& content) {
    std::vector<std::size_t> lengths;
    for (const PageLines& page : content)
        for (const std::string& line : page)
            if (!line.empty()) lengths.push_back(Graphemes::count(line));
    std::sort(lengths.begin(), lengths.end());
    // The 90th percentile of line length stands for a full line, so that headings and the last
    // lines of paragraphs do not pull it down. At 60 characters, a line under 36 is short and one
    // under 45 fairly short.
    const double typical =
        lengths.empty() ? 0.0 : static_cast<double>(lengths[std::min(9 * lengths.size() / 10, lengths.size() - 1)]);

    std::vector<std::string> paragraphs;
    std::string current;
    const auto flush = [&] {
        std::string trimmed = PDFBookStructure::trimmedSpaces(current);
        if (!trimmed.empty()) paragraphs.push_back(std::move(trimmed));
        current.clear();
    };
    for (std::size_t position = 0; position < content.size(); ++position) {
        // A paragraph runs on over the page break unless its last sentence has ended.
        if (position > 0 && PDFBookStructure::endsSentence(current)) flush();
        for (const std::string& line : content[position]) {
            if (line.empty()) {
                flush();
                continue;
            }
            const auto length = static_cast<double>(Graphemes::count(line));
            const bool hyphenated = hyphenatedBreak(line);
            const bool isShort = length < 0.6 * typical;
            const bool fairlyShort = length < 0.75 * typical;
            const bool lineEnds = PDFBookStructure::endsSentence(line);
            // A short line without a sentence end, after a finished sentence, is treated like a
            // heading: it starts afresh and, unless it breaks a word, the flush below closes it as
            // its own paragraph.
            if (PDFBookStructure::endsSentence(current) && isShort && !lineEnds) {
                flush();
                current = line;
            } else if (current.empty()) {
                current = line;
            } else if (hyphenatedBreak(current) && Characters::isLowercase(Graphemes::prefix(line, 1))) {
                current.pop_back();
                current += line;
            } else {
                current += " " + line;
            }
            // A full-length line that ends a sentence leaves the paragraph open, because more may
            // follow. A short line closes it even without a full stop, but not when it breaks a
            // word whose rest is on the next line.
            if (lineEnds && fairlyShort)
                flush();
            else if (isShort && !hyphenated)
                flush();
        }
    }
    flush();
    return paragraphs;
}

std::vector<std::string> reflowPages(const std::vector<std::string>& pages) {
    std::vector<PageLines> cut;
    cut.reserve(pages.size());
    for (const std::string& page : pages) cut.push_back(lines(page));
    return reflow(pageContent(cut));
}

}  // namespace auren::PDFReader
