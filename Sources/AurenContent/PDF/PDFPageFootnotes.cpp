/*
 * Finds the block of small type at the foot of a page and splits it into notes, and turns small
 * raised runs in the page's text into marker characters. `pageFootnotes` only reads its request,
 * while `marked` appends to `markers` and may also lengthen a line of an `earlier` page. Both look
 * lines up by their exact text in the page's `lineSizes` and `smallRuns`, so a line whose text has
 * changed no longer finds its entries. A marker stands for an index into `markers`, which is how
 * references already marked still count as citations when a block is split.
 */
#include "AurenContent/PDF/PDFPageFootnotes.hpp"

#include <algorithm>
#include <set>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

// Matches page numbers that carry more than digits, such as "Page 12 of 300", "12 / 300" or "- 12
// -". Plain digits are left to `bareNumber`, so the caller tries both.
const UnicodeRegex& footnotePageNumberPattern() {
    static const UnicodeRegex pattern(
        "^(page\\s+\\d{1,4}(\\s+(of|/)\\s+\\d{1,4})?|\\d{1,4}\\s+(of|/)\\s+\\d{1,4}|[-\u2013\u2014]\\s*\\d{1,4}\\s*[-\u2013"
        "\u2014])$",
        UnicodeRegex::Options{.caseInsensitive = true});
    return pattern;
}

// An empty label is refused too, so `std::stoll` below gets digits only and does not throw for
// want of a number.
bool isFootnoteNumber(const std::string& label) {
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool footnoteBeginsLowercase(const std::string& text) { return !text.empty() && Characters::isLowercase(Graphemes::prefix(text, 1)); }

bool isTrimmedSpace(char16_t unit) { return unit == u' ' || unit == u'\t' || Unicode::isWhitespace(unit); }

std::u16string trimmedUnits(std::u16string_view text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && isTrimmedSpace(text[from])) ++from;
    while (to > from && isTrimmedSpace(text[to - 1])) --to;
    return std::u16string(text.substr(from, to - from));
}

// An empty range placed after the last line, so cutting [start, end) out of the page removes
// nothing.
PageFootnotes noFootnotes(std::size_t lineCount) { return PageFootnotes{lineCount, lineCount, {}, std::nullopt}; }

}  // namespace

// Works from the bottom up to find the block, then from the top down to split it. If the block
// opens with text that belongs to no note, the whole block is given up, not just those lines.
PageFootnotes pageFootnotes(const PageFootnotesRequest& request) {
    const PDFReader::PageLines& lines = request.lines;
    const std::size_t n = lines.size();
    if (request.bodySize <= 0 || n == 0) return noFootnotes(n);
    // Small means 95 % of the body size or less, so 9.5 for a body of 10. A line with no recorded
    // size, or a size of 0, is not small and therefore bounds the block.
    const auto isSmall = [&](const std::string& line) {
        const auto size = request.page.lineSizes.find(line);
        return size != request.page.lineSizes.end() && size->second > 0 && size->second <= 0.95 * request.bodySize;
    };
    std::optional<std::size_t> bottom;
    // Page numbers under the block are passed over only if they are not small: a small line ends
    // the search even when it is a bare number.
    for (std::size_t index = n; index > 0; --index) {
        const std::string& line = lines[index - 1];
        if (line.empty()) continue;
        if (isSmall(line) || !(PDFReader::bareNumber(line) || footnotePageNumberPattern().isMatched(line))) {
            bottom = index - 1;
            break;
        }
    }
    if (!bottom || !isSmall(lines[*bottom])) return noFootnotes(n);
    std::size_t blockStart = 0;
    // If no larger line stands above, `blockStart` stays 0 and the block reaches the top of the
    // page.
    for (std::size_t index = *bottom; index > 0; --index) {
        const std::string& above = lines[index - 1];
        if (!above.empty() && !isSmall(above)) {
            blockStart = index;
            break;
        }
    }
    std::size_t first = blockStart;
    while (first <= *bottom && lines[first].empty()) ++first;

    if (request.previous ? (first == 0 && endsSentence(request.previous->text)) : first == 0) return noFootnotes(n);

    // Labels referred to above the block, both from small runs and from markers already set in
    // those lines.
    std::set<std::string> cited;
    std::string body;
    for (std::size_t index = 0; index < first; ++index) {
        body += lines[index];
        if (const auto runs = request.page.smallRuns.find(lines[index]); runs != request.page.smallRuns.end())
            for (const std::vector<SmallRun>& occurrence : runs->second)
                for (const SmallRun& run : occurrence) cited.insert(run.label);
    }
    for (const std::int64_t k : markerIndices(body))
        if (k >= 0 && static_cast<std::size_t>(k) < request.markers.size()) cited.insert(request.markers[static_cast<std::size_t>(k)]);

    std::vector<Note> notes;
    std::optional<std::string> carried;
    for (std::size_t index = first; index <= *bottom; ++index) {
        const std::string& line = lines[index];
        if (line.empty()) continue;
        bool opened = false;
        if (const std::optional<NoteStart> start = noteStart(line)) {
            // A lower-case start after an unfinished note is that note's next line, even if it
            // reads like the start of a new one.
            const bool wrapped = footnoteBeginsLowercase(start->text) && !notes.empty() && !endsSentence(notes.back().text);
            if (!wrapped) {
                // An uncited number still opens a note if it follows the last one: after note 4,
                // label 5 is accepted, but 7 must be cited.
                const bool next = !notes.empty() && isFootnoteNumber(start->label) && isFootnoteNumber(notes.back().label) &&
                                  std::stoll(start->label) == std::stoll(notes.back().label) + 1;
                if (cited.contains(start->label) || next) {
                    notes.push_back(Note{start->label, start->text});
                    opened = true;
                }
            }
        }
        if (opened) continue;
        if (!notes.empty()) {
            notes.back().text = joined(notes.back().text, line);
        } else {
            if (!request.previous || endsSentence(request.previous->text)) return noFootnotes(n);
            carried = carried ? joined(*carried, line) : line;
        }
    }
    if (notes.empty() && !carried) return noFootnotes(n);
    // The range ends just after `bottom`, so a page number beneath the notes stays outside it.
    return PageFootnotes{first, *bottom + 1, std::move(notes), std::move(carried)};
}

PDFReader::PageLines marked(const MarkingRequest& request, std::vector<std::string>& markers,
                            std::vector<PDFReader::PageLines>& earlier) {
    const PDFReader::PageLines& lines = request.lines;
    std::optional<std::size_t> firstEdge;
    std::optional<std::size_t> lastEdge;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lines[index].empty()) continue;
        if (!firstEdge) firstEdge = index;
        lastEdge = index;
    }
    PDFReader::PageLines result;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        // Equal lines share one key, so the nth copy takes the nth list of runs. If the number of
        // copies differs from the number of lists, the lists serve only when all have the same
        // length; with lists of 1 and 0 runs and one copy left, no run is used.
        const std::size_t occurrence =
            static_cast<std::size_t>(std::count(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(j), line));
        const std::size_t sameText = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
        const std::vector<SmallRun>* runs = nullptr;
        if (const auto found = request.page.smallRuns.find(line); found != request.page.smallRuns.end()) {
            const auto& lists = found->second;
            const bool usable = lists.size() == sameText ||
                                std::all_of(lists.begin(), lists.end(), [&](const std::vector<SmallRun>& list) {
                                    return list.size() == lists.front().size();
                                });
            if (usable && occurrence < lists.size()) runs = &lists[occurrence];
        }
        if (runs == nullptr || runs->empty()) {
            result.push_back(line);
            continue;
        }
        const std::u16string units = UTF16::units(line);
        const bool isEdge = j == firstEdge || j == lastEdge;
        const auto lineSize = request.page.lineSizes.find(line);
        const double size = lineSize == request.page.lineSizes.end() ? 0.0 : lineSize->second;
        std::u16string made;
        std::size_t consumed = 0;
        for (const SmallRun& run : *runs) {
            if (run.offset < 0 || run.length < 0) continue;
            const auto start = static_cast<std::size_t>(run.offset);
            const auto end = start + static_cast<std::size_t>(run.length);
            if (start < consumed || end > units.size()) continue;
            const std::u16string_view before = std::u16string_view(units).substr(0, start);
            const std::u16string_view after = std::u16string_view(units).substr(end);
            const bool beforeEmpty = trimmedUnits(before).empty();
            const bool afterEmpty = trimmedUnits(after).empty();
            // A run is a reference when it stands alone on a line other than the first or last
            // non-empty one, when it begins a line of nearly body size, or when it directly
            // follows a character that is not white space. The 12 in "word12" passes by the last
            // rule; in "page 12" the space rules it out.
            const bool reference = (beforeEmpty && afterEmpty && !isEdge) ||
                                   (beforeEmpty && !afterEmpty && size >= 0.95 * request.bodySize) ||
                                   (!beforeEmpty && !Unicode::isWhitespaceOrNewline(before.back()));
            if (!reference) continue;
            // The number is taken before the label is appended, so marker and index agree. A run
            // that gets no marker stays in the line as plain text.
            const std::optional<std::string> marker = markerScalar(static_cast<std::int64_t>(markers.size()));
            if (!marker) continue;
            made += units.substr(consumed, start - consumed);
            made += UTF16::units(*marker);
            markers.push_back(run.label);
            consumed = end;
            if (beforeEmpty && consumed < units.size() && units[consumed] == u' ') ++consumed;
        }
        made += units.substr(consumed);
        std::string text = UTF16::decoded(made);
        // Markers at the very start belong to the word that ended the previous line.
        std::size_t cut = 0;
        while (cut < text.size()) {
            const Scalars::Scalar scalar = Scalars::at(text, cut);
            if (scalar.length == 0 || scalar.value < 0xF0000 || scalar.value > 0xFFFFC) break;
            cut += scalar.length;
        }
        if (cut > 0) {
            std::string* host = nullptr;
            for (auto kept = result.rbegin(); kept != result.rend() && host == nullptr; ++kept)
                if (!kept->empty()) host = &*kept;
            for (auto page = earlier.rbegin(); page != earlier.rend() && host == nullptr; ++page)
                for (auto kept = page->rbegin(); kept != page->rend() && host == nullptr; ++kept)
                    if (!kept->empty()) host = &*kept;
            // With no earlier non-empty line the markers stay in front. A line that held nothing
            // else is empty after the move and is dropped, so the result can be shorter than the
            // input.
            if (host != nullptr) {
                *host += text.substr(0, cut);
                text = text.substr(cut);
            }
        }
        if (!text.empty()) result.push_back(text);
    }
    return result;
}

}  // namespace auren::PDFBookStructure
