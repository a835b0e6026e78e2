#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QTableView>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

namespace auren {

// One column of the Meetings table, in the table's order: the meeting's
// name, when it took place, its description and the narrow actions column.
// A column's identifier, which also names the cells made for it, is
// "meeting." followed by its raw value; the table's model gives it as the
// column header's `identifierRole` data.
struct MeetingGridColumn {
    enum Kind { name, when, description, actions };

    static constexpr std::array<Kind, 4> all{name, when, description, actions};
    static constexpr int identifierRole = Qt::UserRole + 1;
    // Below this list width (device-independent pixels) only the name and
    // actions columns remain.
    static constexpr double narrowBelow = 470;

    Kind kind = name;

    bool operator==(const MeetingGridColumn&) const = default;

    // "name", "when", "description" or "actions".
    std::string_view rawValue() const;
    std::string identifier() const;
    // The table's column index of this column.
    int index() const { return static_cast<int>(kind); }

    // The column of a raw value; none for any other text.
    static std::optional<MeetingGridColumn> fromRawValue(std::string_view raw);
    // The column of an identifier: none when there is none or it does not
    // start with "meeting." and a raw value.
    static std::optional<MeetingGridColumn> fromIdentifier(const std::optional<std::string>& identifier);
    // The column of a table's column index, read from its header's
    // identifier; none outside the table's columns.
    static std::optional<MeetingGridColumn> of(const QTableView& table, int column);

    // Fits the table's columns to a list width: below 470 the When and
    // Description columns are hidden, from 470 on they show (a column whose
    // hidden state is already right is left alone); the name column then
    // takes the spare width. Whether the list is narrow.
    static bool fit(QTableView& table, double width);

    // A cell for this column: a kept one of its identifier (prepared for
    // reuse) when the table's item delegate keeps one of that type, else a
    // new one, in the table's viewport; the delegate hands it to the table as the
    // cell's editor.
    template <typename Cell>
    Cell* cell(QTableView& table) const {
        const std::string id = identifier();
        if (auto* reuse = dynamic_cast<MeetingCellReuse*>(table.itemDelegate())) {
            QWidget* kept = reuse->take(id);
            if (auto* typed = dynamic_cast<Cell*>(kept)) {
                typed->prepareForReuse();
                return typed;
            }
            if (kept != nullptr) kept->deleteLater();
        }
        return new Cell(id, table.viewport());
    }
};

}  // namespace auren
