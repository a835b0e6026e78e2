/*
 * Draws one meeting's name cell and runs the in-place rename on top of it. A rename is open
 * exactly while `onCommit_` and `onCancel_` are both set; no other flag exists. `beginRenaming`
 * stores them and swaps the title line for the editor, and the editor's keys, its loss of focus
 * and the table's reuse calls all end in `finish`. That method empties the closures before it
 * calls one, so a second ending event finds nothing to do.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowIndicators.hpp"

namespace auren {

namespace {

QFont meetingRowTitleFont(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

bool meetingRowCommits(const QKeyEvent& key) {
    // Qt reports the keypad's key as `Key_Enter` and the main one as `Key_Return`; both commit.
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

MeetingRowView::MeetingRowView(const std::string& identifier, QWidget* parent)
    : QWidget(parent),
      title_(new MeetingCellLabel(this)),
      editor_(new QLineEdit(this)),
      badges_(new MeetingRowIndicators(this)),
      spacer_(new QWidget(this)),
      secondLine_(new MeetingCellLabel(this)) {
    setObjectName(QString::fromStdString(identifier));

    title_->setFont(meetingRowTitleFont(QApplication::font()));
    title_->setNormalRole(QPalette::Text);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title_->setMinimumWidth(minimumTitleWidth);

    editor_->setFont(meetingRowTitleFont(QApplication::font()));
    editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    editor_->setAccessibleName(QString::fromUtf8(editorName));
    editor_->setToolTip(QString::fromUtf8(editorTip));
    editor_->hide();
    editor_->installEventFilter(this);
    // The signal and the event filter can both report the same ending. Whichever comes second
    // finds `renaming()` false in `finish` and does nothing.
    QObject::connect(editor_, &QLineEdit::editingFinished, this, [this] { finish(true); });

    spacer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer_->setFixedHeight(1);

    secondLine_->hide();

    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    titleLine->addWidget(title_, 0, Qt::AlignVCenter);
    // The editor and the spacer both have stretch 1, but only one of them is visible at a time:
    // the spacer pushes the strip to the end, the editor fills the line during a rename.
    titleLine->addWidget(editor_, 1, Qt::AlignVCenter);
    titleLine->addWidget(spacer_, 1, Qt::AlignVCenter);
    titleLine->addWidget(badges_, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addLayout(titleLine);
    lines->addWidget(secondLine_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 0, 4, 0);
    outer->setSpacing(0);
    // Equal stretches above and below keep the one or two lines centred in the row's height.
    outer->addStretch(1);
    outer->addLayout(lines);
    outer->addStretch(1);
}

MeetingRowView::~MeetingRowView() {
    // The editor losing its focus while the children go calls nothing.
    onCommit_ = nullptr;
    onCancel_ = nullptr;
    editor_->removeEventFilter(this);
    QObject::disconnect(editor_, nullptr, this, nullptr);
}

// This hides `QWidget::show()` for callers holding a MeetingRowView. An open rename is left as it
// is: neither the editor nor its closures are touched here.
void MeetingRowView::show(const Content& content) {
    title_->setText(QString::fromStdString(content.title));
    secondLine_->setText(QString::fromStdString(content.secondLine.value_or(std::string())));
    secondLine_->setVisible(content.secondLine && !content.secondLine->empty());
    badges_->clear();
    for (const auto& badge : content.badges) {
        auto* view = new MeetingBadgeView(badge, badges_);
        // `setEmphasized` reaches only the badges present when it runs, so a new badge has to be
        // given the stored look.
        view->setEmphasized(emphasized_);
        badges_->append(view);
    }
    badges_->showProgress(content.progress);
    setToolTip(QString::fromStdString(content.toolTip));
    setAccessibleName(QString::fromStdString(content.accessibilityLabel()));
}

bool MeetingRowView::titleTextContains(const QPoint& windowPoint) const {
    if (renaming() || title_->isHidden()) return false;
    const QPoint point = title_->mapFrom(window(), windowPoint);
    // Text 60 pixels wide in a 200 pixel label gives an extent of 64; text 300 pixels wide is
    // limited to the label's 200.
    const int extent = std::min(title_->fontMetrics().horizontalAdvance(title_->text()) + 4, title_->width());
    return point.x() >= 0 && point.x() <= extent && point.y() >= 0 && point.y() <= title_->height();
}

void MeetingRowView::beginRenaming(const std::string& text, const std::string& placeholder,
                                   std::function<void(const std::string&)> commit, std::function<void()> cancel) {
    // Both closures must be non-empty. With either one empty `renaming()` stays false, and no key
    // or focus change would close the editor.
    onCommit_ = std::move(commit);
    onCancel_ = std::move(cancel);
    editor_->setText(QString::fromStdString(text));
    editor_->setPlaceholderText(QString::fromStdString(placeholder));
    title_->hide();
    badges_->hide();
    spacer_->hide();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
}

void MeetingRowView::endRenaming() {
    // The closures go before the editor is hidden: hiding a focused editor takes its focus away,
    // and that focus-out must not commit the text.
    onCommit_ = nullptr;
    onCancel_ = nullptr;
    editor_->hide();
    title_->show();
    badges_->show();
    spacer_->show();
}

void MeetingRowView::finish(bool saving) {
    if (!renaming()) return;
    const std::string text = editor_->text().toStdString();
    // Text, closures and focus are read into locals first, because `endRenaming` clears the
    // closures and hiding the editor moves the focus.
    const auto commit = std::move(onCommit_);
    const auto cancel = std::move(onCancel_);
    const bool focused = editor_->hasFocus();
    endRenaming();
    if (focused) {
        // Keyboard focus goes back to the list.
        QWidget* list = parentWidget();
        while (list != nullptr && qobject_cast<QTableView*>(list) == nullptr) list = list->parentWidget();
        if (list != nullptr) {
            list->setFocus(Qt::OtherFocusReason);
        } else if (QWidget* top = window(); top != this) {
            top->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
    // The closure runs last, with the row already back in its normal state and only locals in use,
    // so it may open another rename.
    if (saving) {
        if (commit) commit(text);
    } else if (cancel) {
        cancel();
    }
}

void MeetingRowView::prepareForReuse() { finish(false); }

void MeetingRowView::letGo() { finish(false); }

void MeetingRowView::setEmphasized(bool emphasized) {
    // Kept for the badges that a later `show` creates.
    emphasized_ = emphasized;
    for (MeetingBadgeView* badge : badges_->badges()) badge->setEmphasized(emphasized);
    title_->setEmphasized(emphasized);
    secondLine_->setEmphasized(emphasized);
}

bool MeetingRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (renaming() && (meetingRowCommits(key) || key.key() == Qt::Key_Escape)) {
                // Accepting the override makes Qt deliver the key to the editor as a normal key
                // press instead of triggering a shortcut that uses Return or Escape.
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!renaming()) break;
            if (meetingRowCommits(key)) {
                finish(true);
                // Returning true keeps the key from the line edit, which would otherwise handle
                // Return itself.
                return true;
            }
            if (key.key() == Qt::Key_Escape) {
                finish(false);
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            // A context menu or another window taking the keyboard keeps
            // the rename open; focus moving elsewhere in the window ends it.
            const auto reason = static_cast<const QFocusEvent&>(*event).reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) finish(true);
            // The event still goes on to the editor, whose own focus-out handling may emit
            // `editingFinished`; by then no rename is open.
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace auren
