#pragma once

#include <functional>
#include <vector>

#include <QAbstractTableModel>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"

namespace auren {

// The Reading list's table model: one column, a row a reading. What a row
// shows of its reading (ReadingRowInput: its activity, file, playback) is
// read through `Input` when asked, so that only the rows in view cost a
// look at the controller. Accessible text: "<title>, <source>, <status>".
// A change of a row reaches its view as a change of the row's data.
class ReadingListModel final : public QAbstractTableModel {
public:
    using Input = std::function<ReadingRowInput(const ReadingEntry&)>;

    ReadingListModel(Input input, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A full reset to `entries`.
    void reset(std::vector<ReadingEntry> entries);
    // Row `row` shows `entry` now.
    void replace(int row, ReadingEntry entry);
    // What row `row` shows changed (its reading's activity or playback).
    void refresh(int row);

    const std::vector<ReadingEntry>& entries() const noexcept { return entries_; }
    ReadingRowInput input(int row) const;

private:
    Input input_;
    std::vector<ReadingEntry> entries_;
};

}  // namespace auren
