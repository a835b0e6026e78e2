#pragma once

#include <QColor>
#include <QLabel>

#include "AurenMeeting/Finishing/Summary/MeetingListBadge.hpp"

namespace auren {

// One status badge of a meeting row: its text in a small semibold font on a
// rounded fill of its kind's colour (live red, paused and warning orange,
// progress the accent colour, note the secondary text colour) at 0.16
// alpha, the text in the full colour; while its row is drawn selected
// (emphasized) white text on white at 0.22 alpha. Its text is also its tool
// tip and accessible name.
class MeetingBadgeView final : public QLabel {
public:
    static constexpr double fillAlpha = 0.16;
    static constexpr double emphasizedFillAlpha = 0.22;

    explicit MeetingBadgeView(const MeetingListBadge& badge, QWidget* parent = nullptr);
    ~MeetingBadgeView() override;

    MeetingListBadge::Kind kind() const noexcept { return kind_; }
    bool emphasized() const noexcept { return emphasized_; }
    // Redraws when the flag changes.
    void setEmphasized(bool emphasized);

    // The colour of the text, and of the fill before its alpha.
    QColor colour() const;
    // The fill's colour with its alpha.
    QColor fillColour() const;

    // The text's own size plus 14 pixels in width and 2 in height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingListBadge::Kind kind_;
    bool emphasized_ = false;
};

}  // namespace auren
