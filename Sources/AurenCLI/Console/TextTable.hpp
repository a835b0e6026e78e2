#pragma once

#include <optional>
#include <string>
#include <vector>

// The aligned plain-text tables of the tool's listings (speakers, people,
// sessions, history). Pure: the lines are returned, never printed; the
// caller writes each one followed by a line feed.
namespace auren::TextTable {

enum class Alignment { left, right };

// One line a row, the header (when given) first and drawn like any other
// row, without an underline. A column is as wide as its widest cell in
// user-perceived characters (no terminal display width: a wide character or
// an emoji counts as one); a column empty in every row takes no room at all.
// Cells are padded with spaces to their column's width (in front when the
// column is aligned right; columns beyond `alignments` are aligned left),
// joined with two spaces and indented by two; every line loses its trailing
// spaces, so a row of empty cells is an empty line. Rows may differ in
// length: a shorter one just ends early. No header and no rows give no lines.
std::vector<std::string> render(const std::optional<std::vector<std::string>>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const std::vector<Alignment>& alignments);

}  // namespace auren::TextTable
