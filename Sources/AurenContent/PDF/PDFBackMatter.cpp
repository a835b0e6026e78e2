/*
 * Walks the pages in order, turns the outline entries that point at each page into cut lines, and
 * splits the page there into segments. Text with no role or the body role stays in the page, notes
 * move into blocks kept under the page's index, and other roles are dropped. The open section's
 * role and level carry over from one page to the next.
 */
#include "AurenContent/PDF/PDFBackMatter.hpp"

#include <algorithm>

#include "AurenContent/PDF/PDFPageRoles.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"

namespace auren::PDFBookStructure {

namespace {

struct SectionMark {
    std::size_t line = 0;
    // The section the mark opens; none for a heading that ends one.
    std::optional<std::pair<Role, std::int64_t>> active{};
};

}  // namespace

std::optional<std::size_t> headingLine(std::string_view title, const PDFReader::PageLines& lines, std::size_t start) {
    const std::string wanted = ReadableDocument::titleKey(title);
    for (std::size_t index = start; index < lines.size(); ++index) {
        const std::string key = ReadableDocument::titleKey(lines[index]);
        if (key.empty()) continue;
        // The added space keeps the match to whole words: for the key "notes to chapter one", a
        // line keyed "notes to" matches and one keyed "note" does not.
        if (key == wanted || wanted.starts_with(key + " ")) return index;
    }
    return std::nullopt;
}

NotesBelow takeBackMatterBelow(std::vector<PDFReader::PageLines>& content, const std::vector<OutlineEntry>& outline) {
    NotesBelow notesBelow;
    std::optional<Role> activeRole;
    std::int64_t activeLevel = 0;
    for (std::size_t position = 0; position < content.size(); ++position) {
        PDFReader::PageLines& lines = content[position];
        const auto page = static_cast<std::int64_t>(position);
        const std::size_t n = lines.size();
        const std::optional<Role> startRole = activeRole;
        std::size_t searchStart = 0;
        std::vector<SectionMark> marks;
        for (const OutlineEntry& entry : outline) {
            if (entry.page != page) continue;
            const std::optional<Role> named = role(entry.label, true);
            // An unnamed entry ends the open section only at the same or a higher level: inside
            // notes of level 1, an entry of level 2 makes no mark.
            const bool makesMark = named ? opensMidPage(entry.label) : (!activeRole || entry.level <= activeLevel);
            if (!makesMark) continue;
            const std::optional<std::size_t> heading = headingLine(entry.label, lines, searchStart);
            // A named section whose title is not found is put at n: it takes no line of this page
            // but is open for the next one.
            const std::size_t line = heading ? *heading : (named ? n : 0);
            activeLevel = named ? entry.level : 0;
            activeRole = named;
            SectionMark mark{line, std::nullopt};
            if (named) mark.active = std::make_pair(*named, entry.level);
            marks.push_back(mark);
            searchStart = std::max(searchStart, line);
        }
        if (marks.empty()) continue;
        const bool insideMark =
            std::any_of(marks.begin(), marks.end(), [&](const SectionMark& mark) { return mark.line > 0 && mark.line < n; });
        // A single mark at the very top or end splits nothing, so the page is left whole, while
        // the role it set still carries on.
        if (!insideMark && (marks.size() == 1 || marks.front().line != 0)) continue;

        const std::size_t firstMarkLine = marks.front().line;
        marks.push_back({n, std::nullopt});
        PDFReader::PageLines kept;
        std::size_t previous = 0;
        std::optional<Role> segmentRole = startRole;
        for (const SectionMark& cut : marks) {
            const std::size_t from = std::min(previous, n);
            const std::size_t to = std::max(previous, std::min(cut.line, n));
            const std::vector<std::string> segment(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
            if (!segmentRole || *segmentRole == Role::body) {
                const auto firstText =
                    std::find_if(segment.begin(), segment.end(), [](const std::string& line) { return !line.empty(); });
                if (firstText != segment.end()) {
                    // Indexing creates an empty entry on a page without notes, which the erase
                    // after the loop removes.
                    for (NotesBelowBlock& block : notesBelow[page])
                        if (!block.before) block.before = *firstText;
                }
                kept.insert(kept.end(), segment.begin(), segment.end());
            } else if (*segmentRole == Role::notes && !segment.empty()) {
                NotesBelowBlock block;
                if (startRole && previous == 0 && firstMarkLine != 0) block.lines.emplace_back();
                block.lines.insert(block.lines.end(), segment.begin(), segment.end());
                notesBelow[page].push_back(std::move(block));
            }
            previous = cut.line;
            segmentRole = cut.active ? std::optional<Role>(cut.active->first) : std::nullopt;
        }
        lines = std::move(kept);
        if (const auto found = notesBelow.find(page); found != notesBelow.end() && found->second.empty())
            notesBelow.erase(found);
    }
    return notesBelow;
}

}  // namespace auren::PDFBookStructure
