#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/PDF/PDFBookRecords.hpp"
#include "AurenContent/PDF/PDFPageCleanup.hpp"

// Every page of a PDF book given a role: read, left out (cover, contents,
// copyright, index...) or endnotes, from the outline's entry names and from
// the page text itself.
namespace auren::PDFBookStructure {

using PDFReader::PageLines;

// The role an outline label names ("Contents" skipped, "Notes" notes; "Title
// Page" skipped only when the document declares a title); none otherwise.
std::optional<Role> role(std::string_view label, bool hasTitle);

// Whether a section of that name may begin in the middle of a page (notes,
// index, bibliography and their kind).
bool opensMidPage(std::string_view label);

// Whether the page begins with that heading (a page number above it aside).
bool opensPart(const PageLines& lines, std::string_view label);

// The roles the outline gives the pages; none when they would leave more
// than 80 % of the book unread.
std::optional<std::vector<Role>> namedRoles(const std::vector<PageLines>& content,
                                            const std::vector<OutlineEntry>& outline, bool hasTitle);

bool isCopyrightPage(const PageLines& lines);

// Whether one of the page's first two lines, lower-cased and trimmed, is one
// of `names`.
bool opens(const PageLines& lines, const std::set<std::string>& names);

// Contents and copyright pages at the front, an index or endnote sections at
// the back, recognised from their text: their roles set in `roles` (one a
// page).
void recognize(const std::vector<PageLines>& content, std::vector<Role>& roles);

}  // namespace auren::PDFBookStructure
