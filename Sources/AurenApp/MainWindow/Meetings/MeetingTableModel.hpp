#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>

namespace auren {

// The Meetings table's rows as Qt's views read them: day-group headers,
// which the view spans over every column and which cannot be selected, and
// meeting rows with their name, when and description texts. The pane hands
// it the texts each time it rebuilds the rows; the cells the pane places
// draw them (the group headers, the meeting rows' name cells and the other
// columns' cells), while the names stay the model's text for the table's
// keyboard search and for assistive technology. Each column header gives the
// column's identifier (MeetingGridColumn::identifierRole).
class MeetingTableModel final : public QAbstractTableModel {
public:
    enum Column { name, when, description, actions, columnCount_ };

    struct Line {
        bool group = false;
        // The group's title, or the meeting's shown title.
        std::string name;
        std::string when;
        std::string description;
        std::string descriptionTip;
        std::string nameTip;

        bool operator==(const Line&) const = default;
    };

    explicit MeetingTableModel(QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void reset(std::vector<Line> lines);
    const std::vector<Line>& lines() const noexcept { return lines_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Line> lines_;
};

}  // namespace auren
