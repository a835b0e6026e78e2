// A 400-page book's notes: its 1,500 endnotes parsed into blocks, its
// references paired with them and its paragraphs expanded with their notes,
// beside the bound, the page cleanup (`pageContent`) of the same pages. The
// target is at most the bound's time.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "AurenContent/PDF/PDFEndnoteBlocks.hpp"
#include "AurenContent/PDF/PDFNotePairing.hpp"
#include "AurenContent/PDF/PDFNoteText.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

namespace {

using namespace auren;
using namespace auren::PDFBookStructure;
using PDFReader::PageLines;

// The input both benchmarks share. content, roles, pages and footnotes run in parallel, one entry
// for each of the 400 pages, while markers and the keys of markerPages are indexed by marker,
// counted through the whole book.
struct NotesBook {
    std::vector<PageLines> content;
    std::vector<Role> roles;
    std::vector<Page> pages;
    std::vector<OutlineEntry> outline;
    NotesBelow below;
    std::vector<std::string> markers;
    std::map<std::int64_t, std::int64_t> markerPages;
    std::vector<std::vector<Note>> footnotes;
};

// 340 body pages of 36 lines citing 1,500 notes (15 chapters of 100), then
// 60 notes pages of 25 notes each under chapter headings.
const NotesBook& book() {
    static const NotesBook made = [] {
        NotesBook book;
        int reference = 0;
        for (int page = 0; page < 340; ++page) {
            PageLines lines;
            for (int line = 0; line < 36; ++line) {
                std::string text = "The crossing took the fleet another week along the northern coast line " + std::to_string(line);
                if (line % 8 == 3 && reference < 1500) {
                    // markers.size() is the index the new marker is about to get, so the page
                    // entry and the scalar in the text must both be made before the push_back
                    // below.
                    book.markerPages[static_cast<std::int64_t>(book.markers.size())] = page;
                    text += *markerScalar(static_cast<std::int64_t>(book.markers.size()));
                    // Numbers restart with every hundred references: reference 99 is marked 100
                    // and reference 100 is marked 1 again, so a number alone does not identify a
                    // note.
                    book.markers.push_back(std::to_string(reference % 100 + 1));
                    ++reference;
                }
                lines.push_back(text + (line % 6 == 5 ? "." : ""));
            }
            book.content.push_back(lines);
        }
        for (int page = 0; page < 60; ++page) {
            PageLines lines;
            // A heading on every fourth page gives 60 / 4 = 15 chapters; page 4 of this run opens
            // with Chapter 2.
            if (page % 4 == 0) lines.push_back("Chapter " + std::to_string(page / 4 + 1));
            for (int note = 0; note < 25; ++note)
                lines.push_back(std::to_string((page % 4) * 25 + note + 1) + " See the letters of the admiral, volume " +
                                std::to_string(note) + ", p. " + std::to_string(page * 7) + ".");
            book.content.push_back(lines);
        }
        book.roles.assign(340, Role::body);
        // resize keeps the 340 body entries and fills only the 60 new ones with the notes role,
        // matching the order in which the pages were added.
        book.roles.resize(400, Role::notes);
        book.pages.resize(400);
        book.footnotes.resize(400);
        for (int chapter = 0; chapter < 15; ++chapter) book.outline.push_back({"Chapter " + std::to_string(chapter + 1), chapter * 22, 0});
        return book;
    }();
    return made;
}

void BM_PDFNotes(benchmark::State& state) {
    const NotesBook& notes = book();
    for (auto _ : state) {
        // The three steps feed one another: the blocks and names found here go into resolve, and
        // the notes it pairs go into expand, so each pass repeats the whole chain from the
        // unchanged book.
        const EndnoteBlocks blocks = endnoteBlocks({notes.content, notes.roles, notes.pages, notes.outline, notes.below}, {});
        const Pairing pairing = resolve({notes.content, notes.roles, notes.markers, notes.markerPages, notes.footnotes,
                                         blocks.blocks, blocks.names, notes.outline},
                                        {});
        std::size_t pieces = 0;
        // Only the body pages are expanded, 340 * 36 = 12,240 lines a pass. Summing the sizes
        // gives every expansion a result that is used, so the compiler cannot drop the work.
        for (std::size_t page = 0; page < 340; ++page)
            for (const std::string& line : notes.content[page])
                pieces += expand(line, pairing.notes, notes.markers, {}).size();
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(BM_PDFNotes)->Unit(benchmark::kMillisecond);

void BM_PDFNotesBoundPageContent(benchmark::State& state) {
    const NotesBook& notes = book();
    // The cleanup gets all 400 pages, the notes pages included.
    for (auto _ : state) benchmark::DoNotOptimize(PDFReader::pageContent(notes.content));
}
BENCHMARK(BM_PDFNotesBoundPageContent)->Unit(benchmark::kMillisecond);

}  // namespace
