#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/PDF/PDFBackMatter.hpp"
#include "AurenContent/PDF/PDFBookRecords.hpp"

// The notes sections of a book parsed into numbered blocks: one block per
// numbering run (most books number each chapter's notes from 1), named by
// the heading above it, and the notes labelled with symbols.
namespace auren::PDFBookStructure {

// One non-empty line of a notes section.
struct NoteLine {
    std::string text;
    // The bare numbers removed from the top of its page.
    std::set<std::int64_t> stray;
    // Set in heading type.
    bool heading = false;

    bool operator==(const NoteLine&) const = default;
};

// Where the notes are: the pages' content and roles, the pages as read (for
// their line sizes), the outline and the notes cut from inside pages.
struct NotesSource {
    const std::vector<PDFReader::PageLines>& content;
    const std::vector<Role>& roles;
    const std::vector<Page>& pages;
    const std::vector<OutlineEntry>& outline;
    const NotesBelow& notesBelow;
};

struct EndnoteBlocks {
    std::vector<std::map<std::int64_t, std::string>> blocks{};
    // One a block: the title key of its heading, when one was found.
    std::vector<std::optional<std::string>> names{};
    std::vector<std::string> symbolic{};

    bool operator==(const EndnoteBlocks&) const = default;
};

std::vector<NoteLine> noteLines(const NotesSource& source);

// Whether a line inside the notes is a chapter or part heading.
bool namesAPart(const std::string& line, const std::vector<std::string>& parts, bool afterFinished);

// Whether a note 1 at index `after` begins a new block: another note 2
// follows within 40 lines, or, near the end, the expected number does not.
bool startsABlock(const std::vector<std::string>& texts, std::size_t after, std::int64_t next);

// Whether every "(" is closed.
bool bracketsClosed(const std::string& text);

// The notes sections parsed; CancellationError when `stop` is requested.
EndnoteBlocks endnoteBlocks(const NotesSource& source, std::stop_token stop);

}  // namespace auren::PDFBookStructure
