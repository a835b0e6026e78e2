#pragma once

class QWidget;

namespace auren {

class TurnRowTable;

// What the turn table asks of its owner: the rows, their heights and their
// cells, and the news that the selection changed.
class TurnRowSource {
public:
    virtual ~TurnRowSource() = default;

    virtual int numberOfRows() const = 0;
    virtual int heightOfRow(int row) = 0;
    // The cell of a row, made or taken back from `table.dequeueCell`; null
    // for none.
    virtual QWidget* viewForRow(TurnRowTable& table, int row) = 0;
    virtual void selectionDidChange() = 0;
};

}  // namespace auren
