#pragma once

#include <functional>

#include <QSplitter>

namespace auren {

// The History section's two columns side by side. A drag of the divider by
// the user calls `onDividerDragged` when it ends with the first column at
// another width than it had when the mouse went down (or the column appeared
// or went meanwhile); moves made by code never do.
class HistorySplitView : public QSplitter {
public:
    explicit HistorySplitView(QWidget* parent = nullptr);
    ~HistorySplitView() override;

    std::function<void()> onDividerDragged;
    // A drag of the divider begins (true) or has ended (false, after
    // onDividerDragged).
    std::function<void(bool dragging)> onDragging;

    // The first column's width in pixels; -1 when it is hidden or missing.
    int firstColumnWidth() const;

    // What the divider's handle reports.
    void dragStarted();
    void dragEnded();

protected:
    QSplitterHandle* createHandle() override;

private:
    int widthAtPress_ = -1;
    bool pressed_ = false;
};

}  // namespace auren
