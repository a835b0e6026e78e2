/*
 * Picks the chapters out of a PDF outline and keeps track of where each one starts while the
 * pages' lines become paragraphs. The chosen entries all share one outline level, and each is
 * looked up on its page by comparing title keys with the lines there. The place is then written
 * into the text itself as one private-use character holding the chapter's index, and read back
 * once the paragraphs exist. Because a mark holds nothing but that index, marking and unmarking
 * must be given the same chapter list in the same order.
 */
#include "AurenContent/PDF/PDFChapters.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/PDF/PDFPageRoles.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

// Unmarking takes every scalar from here up as a chapter mark. The note markers that expand reads
// lie between U+F0000 and U+FFFFC, just below, so the two kinds cannot be confused.
constexpr char32_t chapterMarkBase = 0x100000;

std::string chapterMark(std::size_t k) {
    std::string out;
    UTF8::appendScalar(out, chapterMarkBase + static_cast<char32_t>(k));
    return out;
}

}  // namespace

std::vector<OutlineEntry> chapters(const std::vector<OutlineEntry>& outline, bool hasTitle) {
    std::vector<OutlineEntry> candidates;
    for (std::size_t index = 0; index < outline.size(); ++index) {
        const OutlineEntry& entry = outline[index];
        // An entry with a role is dropped together with the deeper entries that follow it. With
        // levels 0, 1, 1, 0, dropping the first entry resumes at the fourth.
        if (role(entry.label, hasTitle)) {
            while (index + 1 < outline.size() && outline[index + 1].level > entry.level) ++index;
            continue;
        }
        const std::string name = outlineName(entry.label);
        if (name != "title" && name != "title page") candidates.push_back(entry);
    }
    // The first label that begins with "chapter" decides the level, even when another level has
    // more entries.
    std::optional<std::int64_t> level;
    for (const OutlineEntry& candidate : candidates) {
        if (Unicode::lowercased(candidate.label).starts_with("chapter")) {
            level = candidate.level;
            break;
        }
    }
    // Otherwise the level nearest the root with more than one candidate wins, as the map is walked
    // in ascending order. Levels 0, 1, 1, 2, 2, 2 give 1: level 0 has one entry, and level 2 is
    // never reached.
    if (!level) {
        std::map<std::int64_t, int> counts;
        for (const OutlineEntry& candidate : candidates) ++counts[candidate.level];
        for (const auto& [value, count] : counts) {
            if (count > 1) {
                level = value;
                break;
            }
        }
    }
    std::vector<OutlineEntry> chosen;
    if (level)
        for (const OutlineEntry& candidate : candidates)
            if (candidate.level == *level) chosen.push_back(candidate);
    if (chosen.size() < 2) return {};
    return chosen;
}

// Adds up the keys of successive lines for as long as they remain a prefix of the title key. For
// the key "the long road", lines with the keys "the long" and "road", even with a blank line
// between them, give the index after "road" and whole = true. When nothing matches, end equals
// start.
TitleLines linesSaying(std::string_view key, std::size_t start, const PDFReader::PageLines& lines) {
    std::string spelled;
    std::size_t end = start;
    for (std::size_t index = start; index < lines.size(); ++index) {
        if (!spelled.empty() && Unicode::isBlank(lines[index])) continue;
        const std::string k = ReadableDocument::titleKey(withoutTrailingMarkers(lines[index]));
        if (k.empty()) break;
        const std::string candidate = spelled.empty() ? k : spelled + " " + k;
        // The added space makes a partial match stop at a word boundary: "the" can begin "the
        // road", but "th" cannot.
        if (candidate == key || std::string_view(key).starts_with(candidate + " ")) {
            spelled = candidate;
            end = index + 1;
        } else {
            break;
        }
    }
    return {end, !spelled.empty() && spelled == key};
}

std::vector<ChapterPlace> chapterPlaces(const std::vector<OutlineEntry>& chapters,
                                        const std::vector<PDFReader::PageLines>& content) {
    std::vector<ChapterPlace> places;
    static const PDFReader::PageLines none;
    for (const OutlineEntry& chapter : chapters) {
        const std::string key = ReadableDocument::titleKey(chapter.label);
        // A chapter whose page is out of range searches an empty list and still gets a place, so
        // that places[k] belongs to chapters[k].
        const PDFReader::PageLines& lines =
            chapter.page >= 0 && static_cast<std::size_t>(chapter.page) < content.size()
                ? content[static_cast<std::size_t>(chapter.page)]
                : none;
        std::size_t from = 0;
        std::optional<std::size_t> previousLine;
        // Two chapters on one page are searched for in order, the second below the first, so equal
        // titles do not both land on the same line.
        if (!places.empty() && places.back().page == chapter.page) {
            previousLine = places.back().line;
            from = places.back().line + 1;
        }
        std::optional<std::size_t> found;
        for (std::size_t j = from; j < lines.size() && !found; ++j)
            if (linesSaying(key, j, lines).whole) found = j;
        for (std::size_t j = from; j < lines.size() && !found; ++j)
            if (linesSaying(key, j, lines).end > j) found = j;
        places.push_back(ChapterPlace{chapter.page, found.value_or(previousLine.value_or(0)), key});
    }
    return places;
}

void markChapters(const std::vector<OutlineEntry>& chapters, std::vector<PDFReader::PageLines>& content,
                  const std::vector<Role>& roles) {
    const std::vector<ChapterPlace> places = chapterPlaces(chapters, content);
    std::vector<std::size_t> order(places.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Works from the last place back to the first, since each insertion shifts the lines below it.
    // On a shared line the later chapter is marked first, so the earlier one's mark ends up in
    // front of it.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(places[a].page, places[a].line, a) > std::tie(places[b].page, places[b].line, b);
    });
    for (const std::size_t k : order) {
        const ChapterPlace& place = places[k];
        if (place.page < 0 || static_cast<std::size_t>(place.page) >= content.size()) continue;
        const auto page = static_cast<std::size_t>(place.page);
        // An index above 0xFFFF would put the mark past U+10FFFF, the last Unicode scalar.
        if (page >= roles.size() || roles[page] != Role::body || content[page].empty() || k > 0xFFFF) continue;
        PDFReader::PageLines& lines = content[page];
        std::size_t j = place.line;
        while (j < lines.size() && lines[j].empty()) ++j;
        if (j >= lines.size()) j = std::min(place.line, lines.size() - 1);
        const std::size_t e = linesSaying(place.name, j, lines).end;
        // The blank line after the heading goes in first, as inserting the one at j would move e.
        if (e > j) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(e), "");
        lines[j] = chapterMark(k) + lines[j];
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(j), "");
    }
}

Book unmarkingChapters(const std::vector<std::string>& paragraphs, const std::vector<OutlineEntry>& chapters) {
    Book book;
    // Each paragraph gives exactly one output paragraph, even if it is left empty, so p is a valid
    // index into the book's paragraphs too.
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const std::string& paragraph = paragraphs[p];
        std::string text;
        for (std::size_t at = 0; at < paragraph.size();) {
            const Scalars::Scalar scalar = Scalars::at(paragraph, at);
            if (scalar.length == 0) break;
            if (scalar.value >= chapterMarkBase) {
                const std::size_t k = scalar.value - chapterMarkBase;
                if (k < chapters.size())
                    book.chapters.push_back(Book::Chapter{static_cast<std::int64_t>(p), chapters[k].label});
            } else {
                text.append(paragraph, at, scalar.length);
            }
            at += scalar.length;
        }
        book.paragraphs.push_back(std::move(text));
    }
    return book;
}

}  // namespace auren::PDFBookStructure
