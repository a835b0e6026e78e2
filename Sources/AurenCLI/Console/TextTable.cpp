/*
 * Lays out rows in two passes: the first measures each cell and finds the column widths, the
 * second pads and joins the cells into lines. The widths are kept between the passes, so no cell
 * is counted twice.
 */
#include "AurenCLI/Console/TextTable.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"

namespace auren::TextTable {

std::vector<std::string> render(const std::optional<std::vector<std::string>>& header,
                                const std::vector<std::vector<std::string>>& rows,
                                const std::vector<Alignment>& alignments) {
    // Pointers put the header and the rows in one list without copying cells; they stay valid
    // because both arguments outlive the call.
    std::vector<const std::vector<std::string>*> table;
    table.reserve(rows.size() + 1);
    if (header) table.push_back(&*header);
    for (const auto& row : rows) table.push_back(&row);

    // Every cell's width once; a column's width is its widest cell.
    std::vector<std::vector<std::size_t>> cellWidths;
    cellWidths.reserve(table.size());
    std::vector<std::size_t> widths;
    for (const auto* row : table) {
        std::vector<std::size_t>& cells = cellWidths.emplace_back();
        cells.reserve(row->size());
        // Rows may differ in length, so the widths grow to the longest row met so far.
        if (widths.size() < row->size()) widths.resize(row->size(), 0);
        for (std::size_t column = 0; column < row->size(); ++column) {
            cells.push_back(Graphemes::count((*row)[column]));
            widths[column] = std::max(widths[column], cells.back());
        }
    }

    std::vector<std::string> lines;
    lines.reserve(table.size());
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::vector<std::string>& row = *table[index];
        std::string line = "  ";
        bool first = true;
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (widths[column] == 0) continue;
            if (!first) line += "  ";
            first = false;
            // Cannot underflow, since the column's width is the maximum over these same cells:
            // width 6 and a cell of 4 give 2 spaces.
            const std::string padding(widths[column] - cellWidths[index][column], ' ');
            const bool right = column < alignments.size() && alignments[column] == Alignment::right;
            if (right) line += padding;
            line += row[column];
            if (!right) line += padding;
        }
        // For a line of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace auren::TextTable
