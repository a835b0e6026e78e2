/*
 * Builds the actions cell of a row, which shows either its buttons or a start text, and reports
 * each choice through `onAction`. The Open button calls it directly; the other actions come from a
 * menu built anew each time the ellipsis button asks for one. `revealed` is plain data, so whoever
 * changes it, or the start text, must call `showRevealed` for the change to be seen.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"

#include <utility>

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"

namespace auren {

namespace {

// The target of one menu item: it runs its closure when the item is chosen
// and lives as long as the item, whose child it is.
class MenuChoice final : public QObject {
public:
    // The item is parent, sender and owner at once, so the closure is freed together with the menu
    // that holds the item.
    MenuChoice(QAction* item, std::function<void()> run) : QObject(item), run_(std::move(run)) {
        connect(item, &QAction::triggered, this, [this] { chosen(); });
    }
    void chosen() {
        if (run_) run_();
    }

private:
    std::function<void()> run_;
};

struct RowMenuItem {
    const char* title;
    MeetingRowActionsView::Kind kind;
    const char* toolTip;
};

}  // namespace

MeetingRowActionsView::MeetingRowActionsView(const std::string& identifier, QWidget* parent)
    : QWidget(parent),
      openButton_(new QPushButton(QStringLiteral("Open"))),
      moreButton_(new MeetingActionsButton),
      stack_(new QWidget(this)),
      start_(new MeetingCellLabel(this)) {
    setObjectName(QString::fromStdString(identifier));

    QFont small = openButton_->font();
    // Scales by 11/13, so a 13 point font becomes 11 points. The font is set before the width is
    // measured below, as the metrics depend on it.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    openButton_->setFont(small);
    openButton_->setToolTip(
        QStringLiteral("Opens the meeting, where you name its speakers and correct the transcript."));
    // The width follows the text: a label 30 pixels wide gives a button of 48.
    openButton_->setFixedSize(openButton_->fontMetrics().horizontalAdvance(openButton_->text()) + 18, 22);
    openButton_->setAutoDefault(false);
    connect(openButton_, &QPushButton::clicked, this, [this] { openClicked(); });

    moreButton_->setSmall(true);
    moreButton_->setFixedSize(24, 22);
    // The closure is kept by the ellipsis button, so it watches the cell through a `QPointer` and
    // returns no menu once the cell is gone.
    const QPointer<MeetingRowActionsView> cell(this);
    moreButton_->makeMenu = [cell]() -> std::unique_ptr<QMenu> {
        if (!cell) return nullptr;
        return cell->menu();
    };

    auto* buttons = new QHBoxLayout(stack_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    // Both buttons were made without a parent; adding them to this layout makes `stack_` their
    // parent and owner.
    buttons->addWidget(openButton_);
    buttons->addWidget(moreButton_);
    stack_->hide();

    start_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    start_->setAccessibleName(QString());
    start_->setFocusPolicy(Qt::NoFocus);
    start_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // The start text takes all spare width, which keeps the buttons at the right edge.
    layout->addWidget(start_, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(stack_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

MeetingRowActionsView::~MeetingRowActionsView() = default;

std::unique_ptr<QMenu> MeetingRowActionsView::menu() const {
    static constexpr RowMenuItem items[] = {
        {"View Transcript", Kind::view, "Opens the Markdown transcript in your Markdown app."},
        {"Copy Path", Kind::copyPath, "Copies the path of the meeting's folder."},
        {"Delete Audio\u2026", Kind::deleteAudio,
         "Deletes the meeting's audio for good; the transcript and speaker names stay."},
        {"Delete Meeting\u2026", Kind::deleteMeeting, "Moves the meeting's folder to the Trash."},
    };
    auto built = std::make_unique<QMenu>();
    built->setToolTipsVisible(true);
    // Copied so that an open menu keeps acting for the meeting it was built for, even if the cell
    // is reused for another row meanwhile. A copy of an unset closure stays empty, hence the test
    // in each item.
    const std::function<void(Kind)> action = onAction;
    for (const RowMenuItem& item : items) {
        // The separator sets the two deleting items apart from the two above.
        if (item.kind == Kind::deleteAudio) built->addSeparator();
        QAction* entry = built->addAction(QString::fromUtf8(item.title));
        entry->setToolTip(QString::fromUtf8(item.toolTip));
        entry->setEnabled(enabled.contains(item.kind));
        // Not a leak: the new object belongs to `entry`, which belongs to the menu.
        new MenuChoice(entry, [action, kind = item.kind] {
            if (action) action(kind);
        });
    }
    return built;
}

void MeetingRowActionsView::openClicked() {
    if (onAction) onAction(Kind::open);
}

void MeetingRowActionsView::showRevealed() {
    stack_->setVisible(revealed);
    // With the text "9:30" and `revealed` false only the text shows; with an empty text neither
    // part does. The two are never visible together.
    start_->setVisible(!revealed && !start_->text().isEmpty());
}

void MeetingRowActionsView::prepareForReuse() {
    onAction = nullptr;
    start_->clear();
    revealed = false;
    // Comes last because it reads the text and the flag just reset, and so hides both parts. Until
    // a new `onAction` is set, choices in this cell do nothing.
    showRevealed();
}

void MeetingRowActionsView::setEmphasized(bool emphasized) { start_->setEmphasized(emphasized); }

}  // namespace auren
