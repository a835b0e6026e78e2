#pragma once

#include <string>

#include <QWidget>

#include "AurenAppModel/Settings/SettingsTexts.hpp"

class QBoxLayout;
class QLabel;

namespace auren {

// One row of a Settings card: a mark, the row's lead (its title, or the
// check box that is its title) over a wrapping detail line in the secondary
// colour, and the row's controls at its right end.
class SettingsRow : public QWidget {
public:
    using Mark = SettingsLine::Mark;
    static constexpr int markSize = 16;

    // A row titled `title` in a label.
    SettingsRow(const QString& title, QWidget* parent);
    // A row whose lead is `lead` (a check box), which the row takes.
    SettingsRow(QWidget* lead, QWidget* parent);

    // The detail line; an empty text hides it.
    void setDetail(const std::string& text);
    void setMark(Mark mark);
    // The line's mark and detail (its button is the owner's).
    void showLine(const SettingsLine& line);
    // Adds `control` after the controls already there (the row takes it).
    void addControl(QWidget* control);
    // Indents the detail line under a check box's text.
    void indentDetail(int pixels);

    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* detailLabel() const noexcept { return detail_; }
    QLabel* markLabel() const noexcept { return mark_; }
    Mark mark() const noexcept { return markShown_; }

private:
    void build(QWidget* lead);

    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* mark_ = nullptr;
    QBoxLayout* controls_ = nullptr;
    QBoxLayout* text_ = nullptr;
    Mark markShown_ = Mark::none;
};

}  // namespace auren
