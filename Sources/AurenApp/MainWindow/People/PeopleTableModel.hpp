#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

namespace auren {

// The model of one of the People section's lists: its column titles, and
// its rows and cell texts asked of the pane each time. A row past the end
// shows empty text. `reload` tells the view everything changed.
class PeopleTableModel : public QAbstractTableModel {
public:
    PeopleTableModel(std::vector<std::string> titles, std::function<int()> rows,
                     std::function<std::string(int row, int column)> text, QObject* parent = nullptr);
    ~PeopleTableModel() override;

    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::string> titles_;
    std::function<int()> rows_;
    std::function<std::string(int, int)> text_;
};

}  // namespace auren
