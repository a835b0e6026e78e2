#pragma once

#include <QAbstractTableModel>

namespace auren {

// The Reading list's table model: one column, as many rows as the list
// shows; the rows draw themselves as index widgets, so the model holds no
// data of its own.
class ReadingListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A full reset to `rows` rows.
    void reset(int rows);

private:
    int rows_ = 0;
};

}  // namespace auren
