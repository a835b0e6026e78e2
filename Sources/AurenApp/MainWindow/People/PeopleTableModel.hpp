#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "AurenAppModel/MainWindow/People/PeopleCells.hpp"

namespace auren {

// The model of one of the People section's lists: its column titles, and
// its rows and cells asked of the pane each time, given as the cell's text,
// tool tip, accessible text and enabled state (`enabledRole`). A row past
// the end shows an empty cell. `reload` tells the view everything changed.
class PeopleTableModel : public QAbstractTableModel {
public:
    static constexpr int enabledRole = Qt::UserRole + 1;

    PeopleTableModel(std::vector<std::string> titles, std::function<int()> rows,
                     std::function<PeopleCells::Cell(int row, int column)> cell, QObject* parent = nullptr);
    ~PeopleTableModel() override;

    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::string> titles_;
    std::function<int()> rows_;
    std::function<PeopleCells::Cell(int, int)> cell_;
};

}  // namespace auren
