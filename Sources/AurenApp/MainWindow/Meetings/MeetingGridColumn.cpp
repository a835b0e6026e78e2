/*
 * Maps the table's columns to and from text identifiers, and hides or shows the two optional
 * columns by width. `identifier` and `fromIdentifier` are inverses built on the raw value, and
 * `of` reads the identifier from the model's header, so `fit` recognises a column by what the
 * model says and not by its position.
 */
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"

namespace auren {

namespace {

constexpr std::string_view meetingColumnPrefix = "meeting.";

}  // namespace

std::string_view MeetingGridColumn::rawValue() const {
    switch (kind) {
    case name:
        return "name";
    case when:
        return "when";
    case description:
        return "description";
    case actions:
        return "actions";
    }
    return "name";
}

std::string MeetingGridColumn::identifier() const { return std::string(meetingColumnPrefix) + std::string(rawValue()); }

std::optional<MeetingGridColumn> MeetingGridColumn::fromRawValue(std::string_view raw) {
    // Compares against `rawValue` itself, so the names are spelled in one place; a new kind must
    // also be added to `all` to be found here.
    for (const Kind kind : all) {
        if (MeetingGridColumn{kind}.rawValue() == raw) return MeetingGridColumn{kind};
    }
    return std::nullopt;
}

std::optional<MeetingGridColumn> MeetingGridColumn::fromIdentifier(const std::optional<std::string>& identifier) {
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test: "meeting.when" leaves "when".
    if (!identifier || identifier->rfind(meetingColumnPrefix, 0) != 0) return std::nullopt;
    return fromRawValue(std::string_view(*identifier).substr(meetingColumnPrefix.size()));
}

std::optional<MeetingGridColumn> MeetingGridColumn::of(const QTableView& table, int column) {
    const QAbstractItemModel* model = table.model();
    if (model == nullptr || column < 0 || column >= model->columnCount()) return std::nullopt;
    const QVariant identifier = model->headerData(column, Qt::Horizontal, identifierRole);
    if (!identifier.isValid()) return std::nullopt;
    return fromIdentifier(identifier.toString().toStdString());
}

bool MeetingGridColumn::fit(QTableView& table, double width) {
    const bool narrow = width < narrowBelow;
    const QAbstractItemModel* model = table.model();
    const int columns = model == nullptr ? 0 : model->columnCount();
    for (int column = 0; column < columns; ++column) {
        const auto kind = of(table, column);
        // Columns without a known identifier are left as they are.
        if (!kind || (kind->kind != when && kind->kind != description)) continue;
        if (table.isColumnHidden(column) != narrow) table.setColumnHidden(column, narrow);
    }
    return narrow;
}

}  // namespace auren
