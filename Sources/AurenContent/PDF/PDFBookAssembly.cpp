/*
 * Takes the pages through one fixed sequence: lines, roles, footnotes and reference markers page
 * by page, then endnote blocks, pairing, chapter marks, reflow, and last the notes put in at their
 * markers. Roles decide which pages are searched for footnotes and which are read as body. When
 * the endnotes can't be paired, their pages and cut blocks return to the body, so their text is
 * read where it stood. The author line is checked separately against the front pages.
 */
#include "AurenContent/PDF/PDFBookAssembly.hpp"

#include <algorithm>
#include <set>

#include "AurenContent/PDF/PDFBackMatter.hpp"
#include "AurenContent/PDF/PDFChapters.hpp"
#include "AurenContent/PDF/PDFEndnoteBlocks.hpp"
#include "AurenContent/PDF/PDFNotePairing.hpp"
#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"
#include "AurenContent/PDF/PDFPageFootnotes.hpp"
#include "AurenContent/PDF/PDFPageRoles.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::PDFBookStructure {

namespace {

// Polled between pages, stages and paragraphs; a stop leaves by exception, so no partial book is
// returned.
void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// Puts the notes-below blocks back into their pages, last first.
void putBack(const NotesBelow& below, std::vector<PDFReader::PageLines>& marked, std::vector<Role>& roles) {
    for (const auto& [page, blocks] : below) {
        if (page < 0 || static_cast<std::size_t>(page) >= marked.size()) continue;
        const auto index = static_cast<std::size_t>(page);
        roles[index] = Role::body;
        PDFReader::PageLines& lines = marked[index];
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            // The recorded line dates from before the markers were added, so it is compared with
            // each line's unmarked form. Without a recorded line, or when it is no longer there,
            // the block goes to the end of the page.
            auto at = lines.end();
            if (block->before)
                at = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& line) { return unmarked(line) == *block->before; });
            lines.insert(at, block->lines.begin(), block->lines.end());
        }
    }
}

}  // namespace

Book book(const BookRequest& request, std::stop_token stop) {
    const std::vector<Page>& pages = request.pages;
    std::vector<PDFReader::PageLines> cut;
    cut.reserve(pages.size());
    for (const Page& page : pages) cut.push_back(PDFReader::lines(page.text));
    // From here on content, roles, footnotes and marked share the page index of request.pages, so
    // no step may drop or add a page.
    std::vector<PDFReader::PageLines> content = PDFReader::pageContent(cut);

    NotesBelow below;
    // Cutting changes the pages, so the roles are worked out again afterwards. Without named roles
    // nothing is cut and every page starts as body.
    if (namedRoles(content, request.outline, request.hasTitle)) below = takeBackMatterBelow(content, request.outline);
    std::vector<Role> roles =
        namedRoles(content, request.outline, request.hasTitle).value_or(std::vector<Role>(content.size(), Role::body));
    recognize(content, roles);

    std::vector<std::string> markers = request.markers;
    std::map<std::int64_t, std::int64_t> markerPages;
    std::vector<std::vector<Note>> footnotes(content.size());
    std::vector<PDFReader::PageLines> marked;
    std::optional<std::pair<std::size_t, std::size_t>> lastNote;  // page, index in footnotes
    for (std::size_t index = 0; index < content.size(); ++index) {
        checkStop(stop);
        if (roles[index] != Role::body) {
            // Added unchanged to keep the page index in step; a footnote does not run on across
            // such a page.
            marked.push_back(content[index]);
            lastNote.reset();
            continue;
        }
        std::optional<Note> previous;
        if (lastNote) previous = footnotes[lastNote->first][lastNote->second];
        const PageFootnotes found = pageFootnotes({pages[index], content[index], markers, request.bodySize, previous});
        // Text at the foot of this page that continues the last note is joined to that note, on
        // the page where it began.
        if (found.carried && lastNote) {
            Note& note = footnotes[lastNote->first][lastNote->second];
            note.text = joined(note.text, *found.carried);
        }
        footnotes[index] = found.notes;
        // A page with carried text but no notes of its own keeps lastNote, so a note begun on page
        // 4 can run through page 5 onto page 6. A page with neither ends it.
        if (!found.notes.empty())
            lastNote = std::make_pair(index, found.notes.size() - 1);
        else if (!found.carried)
            lastNote.reset();
        PDFReader::PageLines rest = content[index];
        const std::size_t start = std::min(found.start, rest.size());
        const std::size_t end = std::min(std::max(found.end, start), rest.size());
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(start), rest.begin() + static_cast<std::ptrdiff_t>(end));
        const std::size_t before = markers.size();
        // The qualified name is needed because the local variable hides the function. The page is
        // added only after the call, which sees the earlier pages alone.
        PDFReader::PageLines page = PDFBookStructure::marked({rest, pages[index], request.bodySize}, markers, marked);
        // Markers appended by the call belong to this page: if there were 7 before and 9 after,
        // numbers 7 and 8 map to it. Markers passed in with the request get no page.
        for (std::size_t number = before; number < markers.size(); ++number)
            markerPages[static_cast<std::int64_t>(number)] = static_cast<std::int64_t>(index);
        marked.push_back(std::move(page));
    }
    checkStop(stop);

    const EndnoteBlocks blocks = endnoteBlocks({marked, roles, pages, request.outline, below}, stop);
    const std::vector<OutlineEntry> bookChapters = chapters(request.outline, request.hasTitle);
    std::set<std::int64_t> chapterPages;
    for (const OutlineEntry& chapter : bookChapters) chapterPages.insert(chapter.page);
    // Pairing gets chapters only when they start on at least two different pages; three entries on
    // one page count as one. The full list still serves the chapter marks.
    const std::vector<OutlineEntry> pairingChapters = chapterPages.size() >= 2 ? bookChapters : std::vector<OutlineEntry>{};
    const Pairing pairing =
        resolve({marked, roles, markers, markerPages, footnotes, blocks.blocks, blocks.names, pairingChapters}, stop);

    if (!pairing.endnotesPaired) {
        for (Role& role : roles)
            if (role == Role::notes) role = Role::body;
        // Has to come before the chapter marks and the gathering of body pages, or the restored
        // text would miss both.
        putBack(below, marked, roles);
    }
    markChapters(bookChapters, marked, roles);

    std::vector<PDFReader::PageLines> body;
    for (std::size_t index = 0; index < marked.size(); ++index)
        if (roles[index] == Role::body) body.push_back(marked[index]);
    const std::set<std::int64_t> literal = textMarkers(markers, pairing.notes);
    checkStop(stop);
    const std::vector<std::string> reflowed = PDFReader::reflow(body);
    const std::map<std::int64_t, std::string>& notes = pairing.endnotesPaired ? pairing.notes : pairing.footnotesOnly;
    std::vector<std::string> paragraphs;
    for (const std::string& paragraph : reflowed) {
        checkStop(stop);
        for (std::string& piece : expand(paragraph, notes, markers, literal)) paragraphs.push_back(std::move(piece));
    }
    // Without pairing, the notes pages have already become body text, and adding these would read
    // them twice.
    if (pairing.endnotesPaired) {
        for (const std::string& note : blocks.symbolic) paragraphs.push_back(footnoteParagraph(note));
        for (const std::string& note : pairing.uncited) paragraphs.push_back(footnoteParagraph(note));
    }
    // Added in either case, since the footnote lines were erased from their pages above.
    for (const std::string& note : pairing.uncitedFootnotes) paragraphs.push_back(footnoteParagraph(note));
    return unmarkingChapters(paragraphs, bookChapters);
}

std::optional<std::string> byline(const std::optional<std::string>& author, const std::vector<std::string>& pages) {
    if (!author) return std::nullopt;
    const std::string trimmed = Unicode::trimmedWhitespace(*author);
    const std::string lowered = Unicode::lowercased(trimmed);
    if (trimmed.empty() || Graphemes::count(trimmed) > 120 || !Graphemes::any(trimmed, Characters::isLetter) ||
        trimmed.find('@') != std::string::npos || lowered.find(".com") != std::string::npos ||
        lowered.find("www.") != std::string::npos)
        return std::nullopt;
    // The key serves only the search; the line returned keeps the author's own spelling.
    const std::string key = ReadableDocument::titleKey(trimmed);
    if (key.empty()) return std::nullopt;
    std::string front;
    for (std::size_t index = 0; index < pages.size() && index < 8; ++index) front += (index == 0 ? "" : " ") + pages[index];
    // Spaces around both sides make it a whole-word search: the key "ann lee" is not found in
    // "joann lee", but is found at the very start or end of the text.
    if ((" " + ReadableDocument::titleKey(front) + " ").find(" " + key + " ") == std::string::npos) return std::nullopt;
    return "By " + trimmed;
}

}  // namespace auren::PDFBookStructure
