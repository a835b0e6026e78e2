#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QAbstractTableModel>

#include "AurenAppModel/MainWindow/History/HistoryRowText.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"

namespace auren {

// The rows of the History list: day headings (not selectable) and
// dictations, with what HistoryRowDelegate paints of each in its roles.
// Display: a heading's title, a dictation's app; accessible text: the title
// or the dictation's text; accessible description: a dictation's
// HistoryRowText label.
class HistoryRowsModel : public QAbstractTableModel {
public:
    using Row = std::variant<std::string, DictationRecord>;
    // A row made: its heading or dictation, and (for a dictation) the time shown.
    struct Made {
        Row row;
        std::string time;
    };

    enum Role {
        // Whether the row is a day heading (bool).
        headingRole = Qt::UserRole + 1,
        timeRole,
        // The badge's word; none when the dictation has none.
        badgeRole,
        // Whether the badge is drawn in orange (bool).
        warningRole,
        // The dictation's text as stored, its line breaks kept.
        textRole,
    };

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void replace(std::vector<Made> made);

    std::vector<Row> rows;

private:
    // One a row; empty for a heading.
    std::vector<HistoryRowText> texts_;
};

}  // namespace auren
