#pragma once

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"

class QLineEdit;

namespace auren {

class MeetingCellLabel;
class MeetingRowIndicators;

// The name cell of a meeting row: the title line (the title, a flexible gap
// and the strip of badges and progress) and, in the narrow layout, a second
// line below it; it carries the in-place rename editor, which takes the
// title line's place while a rename is open. Every rename ends with exactly
// one call of one of its two closures: Return, and the editor losing focus,
// commit the typed text; Escape, and the row being let go by the table for
// reuse, cancel. `endRenaming` closes it without a call.
class MeetingRowView final : public QWidget, public IdentifiedCell {
public:
    using Content = MeetingRowContent;

    static constexpr const char* editorName = "Meeting name";
    static constexpr const char* editorTip =
        "Return saves the name, Escape cancels. Leave it empty to use the title the local model wrote.";
    // The title keeps at least this width before the strip gives up any.
    static constexpr int minimumTitleWidth = 72;

    MeetingRowView(const std::string& identifier, QWidget* parent);
    ~MeetingRowView() override;
    MeetingRowView(const MeetingRowView&) = delete;
    MeetingRowView& operator=(const MeetingRowView&) = delete;

    // Fills the row: the title, the second line, new badges (in the row's
    // selected look) and the progress after them, the tool tip and the
    // accessible name. Nothing of an earlier meeting is left.
    void show(const Content& content);

    // Whether a point in the row's window coordinates lies on the title's
    // text (its width plus 4 pixels, at most the title's width); false while
    // renaming or with the title hidden.
    bool titleTextContains(const QPoint& windowPoint) const;

    // Opens the editor on `text` with `placeholder`, all of it selected and
    // focused; earlier closures are dropped.
    void beginRenaming(const std::string& text, const std::string& placeholder,
                       std::function<void(const std::string&)> commit, std::function<void()> cancel);
    // Closes the editor without calling either closure.
    void endRenaming();
    bool renaming() const { return onCommit_ && onCancel_; }

    // A reused row cancels its open rename.
    void prepareForReuse() override;
    void letGo() override;
    // The row's selected look: white badges, the highlighted text colour.
    void setEmphasized(bool emphasized) override;
    bool emphasized() const noexcept { return emphasized_; }

    MeetingCellLabel* title() const noexcept { return title_; }
    QLineEdit* editor() const noexcept { return editor_; }
    MeetingRowIndicators* badges() const noexcept { return badges_; }
    MeetingCellLabel* secondLine() const noexcept { return secondLine_; }
    QWidget* spacer() const noexcept { return spacer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends an open rename and calls its commit (with the text as typed) or
    // its cancel closure; nothing when none is open.
    void finish(bool saving);

    MeetingCellLabel* title_;
    QLineEdit* editor_;
    MeetingRowIndicators* badges_;
    std::function<void(const std::string&)> onCommit_;
    std::function<void()> onCancel_;
    QWidget* spacer_;
    MeetingCellLabel* secondLine_;
    bool emphasized_ = false;
};

}  // namespace auren
