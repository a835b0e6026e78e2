#pragma once

#include "AurenApp/Review/TurnList/TurnRowTable.hpp"

namespace auren {

// The speakers sidebar's table: the review's virtualised rows without a
// selection. A click only gives it the focus (which ends the editing of a
// name), and the arrow keys scroll. Main thread only.
class SpeakerSidebarTable : public TurnRowTable {
public:
    explicit SpeakerSidebarTable(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace auren
