#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

// Each reference of a book paired with its note (the footnote of the page it
// was found on, else the endnote of its chapter's block), and each paragraph
// written out with its notes read after the sentences that cite them.
namespace auren::PDFBookStructure {

struct PairingRequest {
    // The marked page content and its roles.
    const std::vector<PDFReader::PageLines>& content;
    const std::vector<Role>& roles;
    // The labels of the references, by marker number, and the page each was
    // made on.
    const std::vector<std::string>& markers;
    const std::map<std::int64_t, std::int64_t>& markerPages;
    // The footnotes of each page.
    const std::vector<std::vector<Note>>& footnotes;
    // The endnote blocks and their names.
    const std::vector<std::map<std::int64_t, std::string>>& endnotes;
    const std::vector<std::optional<std::string>>& names;
    // The book's chapters; empty when they cannot be used.
    const std::vector<OutlineEntry>& chapters;
};

struct Pairing {
    // Marker number to the text of its note.
    std::map<std::int64_t, std::string> notes{};
    // The part of `notes` that came from footnotes.
    std::map<std::int64_t, std::string> footnotesOnly{};
    // At least 60 % of the numbered references without a footnote found
    // their endnote.
    bool endnotesPaired = false;
    // Endnotes and footnotes no reference reached.
    std::vector<std::string> uncited{};
    std::vector<std::string> uncitedFootnotes{};

    bool operator==(const Pairing&) const = default;
};

// CancellationError when `stop` is requested.
Pairing resolve(const PairingRequest& request, std::stop_token stop);

// The block named for a chapter: its name equals the chapter's, or is its
// first words.
std::optional<std::size_t> namedBlock(const std::vector<std::optional<std::string>>& names,
                                      const std::optional<std::string>& part);

// The unpaired references that are ordinary small numbers, read as text.
std::set<std::int64_t> textMarkers(const std::vector<std::string>& markers,
                                   const std::map<std::int64_t, std::string>& notes);

// The paragraph without its markers, each note read as its own paragraph
// after the sentence that cites it; the `literal` markers read as their
// label.
std::vector<std::string> expand(const std::string& paragraph, const std::map<std::int64_t, std::string>& notes,
                                const std::vector<std::string>& markers, const std::set<std::int64_t>& literal);

}  // namespace auren::PDFBookStructure
