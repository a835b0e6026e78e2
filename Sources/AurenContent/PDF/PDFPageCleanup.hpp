#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text taken from PDF pages made body text: pages cut into clean lines,
// running heads and page numbers found by their repetition over the whole
// document and taken off each page's edges, and the lines reflowed into
// paragraphs with hyphenated words joined again.
namespace auren::PDFReader {

using PageLines = std::vector<std::string>;

// The page's lines: CR LF and CR made LF, each line trimmed of spaces and
// tabs, blank lines at both ends dropped (inner ones kept as "").
PageLines lines(std::string_view text);

// The pages with their furniture (running heads, page numbers, repeated
// edge lines) removed; as many pages as given.
std::vector<PageLines> pageContent(const std::vector<PageLines>& pages);

// The pages' lines as paragraphs.
std::vector<std::string> reflow(const std::vector<PageLines>& content);
// `lines` of each page, then `pageContent`, then `reflow`.
std::vector<std::string> reflowPages(const std::vector<std::string>& pages);

// The value of a line that is only a page number: 1 to 4 ASCII digits.
std::optional<std::int64_t> bareNumber(std::string_view text);
// The value of 1 to 7 lower-case letters of i v x l c.
std::optional<std::int64_t> romanNumeral(std::string_view text);
// A running head's page number minus the page's position (front-matter
// roman numbers 100000 apart), the same from page to page.
std::optional<std::int64_t> runningHeadKey(std::string_view line, std::int64_t page);
// The running head's words without its numbers.
std::string runningHeadText(std::string_view line);
// The line lower-cased with every run of digits "#" ("page # of #").
std::string furnitureKey(std::string_view line);

}  // namespace auren::PDFReader
