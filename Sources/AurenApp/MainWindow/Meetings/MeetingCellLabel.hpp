#pragma once

#include <QLabel>

namespace auren {

// One line of plain text in a Meetings table cell, cut at its end with an
// ellipsis when the cell is narrower than the text, in the secondary text
// colour at the list's small size; the highlighted text colour while its row
// is selected.
class MeetingCellLabel final : public QLabel {
public:
    explicit MeetingCellLabel(QWidget* parent);
    ~MeetingCellLabel() override;

    void setEmphasized(bool emphasized);
    // The colour role of the text while not emphasized (the secondary text
    // colour unless set).
    void setNormalRole(QPalette::ColorRole role);
    bool emphasized() const noexcept { return emphasized_; }
    // The text as drawn at the label's width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool emphasized_ = false;
    QPalette::ColorRole normalRole_ = QPalette::PlaceholderText;
};

}  // namespace auren
