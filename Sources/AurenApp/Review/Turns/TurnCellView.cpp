/*
 * Shows one paragraph at a time: configure() fills in the time, the speaker pop-up, the doubt
 * texts and the words, then places the controls. The menu is rebuilt only when its signature
 * differs from the stored one, and the entry for the paragraph's speaker is found through the
 * choice held in each action's data. A choice by the user goes through the same select() and then
 * out through onSpeakerChosen; the cell does not change the paragraph itself. Playing state and
 * background style are set separately and outlast a new configuration.
 */
#include "AurenApp/Review/Turns/TurnCellView.hpp"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenApp/Review/Turns/TurnMenuChoices.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

namespace {

// Keeps title, choice and hint apart within one signature line, so that text moving from one part
// to the next still changes the line.
constexpr char turnCellUnitSeparator = '\x1F';

// A text naming an item's choice: equal kinds give equal texts, different
// kinds different ones.
std::string turnCellChoiceText(const AssignChoice* choice) {
    // The leading control character sets this apart from the texts of real choices below.
    if (!choice) return "\x02none";
    if (std::holds_alternative<AssignChoice::NewSpeaker>(choice->kind)) return "ask-new";
    return std::visit(
        [](const auto& target) -> std::string {
            using Target = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<Target, ReviewAssignTarget::Speaker>) {
                return "speaker:" + target.speakerID;
            } else if constexpr (std::is_same_v<Target, ReviewAssignTarget::NewSpeaker>) {
                return target.name ? "new-named:" + *target.name : std::string("new");
            } else if constexpr (std::is_same_v<Target, ReviewAssignTarget::Person>) {
                return "person:" + target.profileID;
            } else {
                return "unknown";
            }
        },
        std::get<ReviewAssignTarget>(choice->kind).value);
}

// The doubtful turns: those marked uncertain, without the excluded one.
std::vector<const ProjectedTurn*> turnCellDoubtful(const ReviewParagraph& paragraph,
                                                   const std::optional<std::string>& excluding) {
    // The pointers lead into paragraph.turns, so the result must not outlive the paragraph or a
    // change to its turns.
    std::vector<const ProjectedTurn*> doubtful;
    for (const ProjectedTurn& turn : paragraph.turns) {
        if (turn.uncertain && (!excluding || turn.id != *excluding)) doubtful.push_back(&turn);
    }
    return doubtful;
}

}  // namespace

TurnCellView::TurnCellView(QWidget* parent)
    : QWidget(parent),
      timeButton_(new QPushButton(this)),
      speakerPopUp_(new QToolButton(this)),
      bodyText_(TurnTextView::make(this)) {
    QFont timeFont = QApplication::font();
    timeFont.setPixelSize(11);
    timeFont.setWeight(QFont::Normal);
    timeButton_->setFont(timeFont);
    timeButton_->setToolTip(QStringLiteral("Play from here"));
    // A click on the button leaves the keyboard focus where it was; the pop-up below is set up the
    // same way.
    timeButton_->setFocusPolicy(Qt::NoFocus);
    QFont popUpFont = QApplication::font();
    popUpFont.setPixelSize(12);
    speakerPopUp_->setFont(popUpFont);
    speakerPopUp_->setPopupMode(QToolButton::InstantPopup);
    speakerPopUp_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    speakerPopUp_->setFocusPolicy(Qt::NoFocus);
    layOutControls();
}

void TurnCellView::configure(const Content& content) {
    timeButton_->setText(QString::fromStdString(TimeFormat::clock(content.paragraph.start())));
    // The qualified call is needed because the new local variable already hides the function of
    // the same name.
    std::vector<std::string> signature = TurnCellView::signature(content.menu);
    if (signature != menuSignature_) {
        rebuildMenu(content.menu);
        menuSignature_ = std::move(signature);
    }
    // A paragraph without a speaker looks for the menu's "unknown" choice instead.
    const ReviewAssignTarget target = content.paragraph.speakerID()
                                          ? ReviewAssignTarget::speaker(*content.paragraph.speakerID())
                                          : ReviewAssignTarget::unknown();
    if (menu_) {
        for (QAction* item : menu_->actions()) {
            const std::shared_ptr<const AssignChoice> choice = TurnMenuChoices::assignChoice(item->data());
            // Separators, sections and hint items give a null choice here and are passed over; the
            // first equal choice wins.
            if (choice && choice->kind == AssignChoice::Kind(target)) {
                select(item);
                break;
            }
        }
    }
    speakerPopUp_->setEnabled(content.editable);
    bodyText_->canRevertFix = content.editable;

    // The hinted turn is left out of the doubt, since the hint speaks for it. If another turn is
    // uncertain without overlap and the hint's name is Ann, the label reads "Speaker, uncertain,
    // sounds like Ann".
    const std::optional<std::string> excluded =
        content.hint ? std::optional<std::string>(content.hint->turnID) : std::nullopt;
    std::string label = "Speaker";
    if (const std::optional<std::string> doubt = uncertainty(content.paragraph, excluded)) label += ", " + *doubt;
    if (content.hint) label += ", sounds like " + content.hint->name;
    speakerPopUp_->setAccessibleName(QString::fromStdString(label));
    std::string tip = uncertaintyHelp(content.paragraph, excluded).value_or("");
    if (content.hint) {
        tip += (tip.empty() ? "" : " ") + AssignMenu::suggestionHelp(*content.hint, content.paragraph);
    }
    speakerPopUp_->setToolTip(QString::fromStdString(tip));
    speakerPopUp_->setAccessibleDescription(QString::fromStdString(tip));

    bodyText_->show(content.text, content.words, textColor());
    layOutControls();
}

std::vector<std::string> TurnCellView::signature(const std::vector<AssignMenuItem>& items) {
    std::vector<std::string> lines;
    lines.reserve(items.size());
    for (const AssignMenuItem& item : items) {
        if (item.kind == AssignMenuItem::Kind::separator) {
            lines.emplace_back("-");
            continue;
        }
        // An item titled Ann for speaker s1 without a hint gives the parts "Ann", "speaker:s1" and
        // an empty one. A property that is not part of this line does not cause a rebuild when it
        // changes.
        const std::string kind = item.kind == AssignMenuItem::Kind::section ? std::string("\x02section")
                                                                            : turnCellChoiceText(item.assign.get());
        lines.push_back(item.title + turnCellUnitSeparator + kind + turnCellUnitSeparator +
                        (item.hint ? item.hint->turnID : std::string()));
    }
    return lines;
}

void TurnCellView::rebuildMenu(const std::vector<AssignMenuItem>& items) {
    // Deletion is put off to the event loop because a rebuild can be reached from the old menu's
    // own triggered signal, by way of onSpeakerChosen, while that menu is still in use.
    if (menu_) menu_->deleteLater();
    // It points to an action of the old menu, so it must be cleared before that menu goes.
    selected_ = nullptr;
    speakerPopUp_->setText(QString());
    // The cell is the menu's parent and owns it; QToolButton::setMenu() does not take ownership.
    menu_ = new QMenu(this);
    menu_->setToolTipsVisible(true);
    // The group belongs to the menu and goes with it. Being exclusive, it unchecks the previous
    // item when select() checks another.
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    for (const AssignMenuItem& item : items) {
        const QString title = QString::fromStdString(item.title);
        if (item.kind == AssignMenuItem::Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        if (item.kind == AssignMenuItem::Kind::section) {
            menu_->addSection(title);
            continue;
        }
        QAction* action = menu_->addAction(title);
        action->setCheckable(true);
        group->addAction(action);
        // An item with both keeps its assign choice; one with neither has null data, which the
        // handler below ignores.
        if (item.assign) {
            action->setData(QVariant::fromValue(item.assign));
        } else if (item.hint) {
            action->setData(QVariant::fromValue(item.hint));
        }
        if (!item.toolTip.empty()) action->setToolTip(QString::fromStdString(item.toolTip));
    }
    QObject::connect(menu_, &QMenu::triggered, this, [this](QAction* item) {
        if (item->isSeparator() || item->data().isNull()) return;
        // Selecting comes first, so that selectedItem() and the pop-up's text are already up to
        // date when the hook runs.
        select(item);
        if (onSpeakerChosen) onSpeakerChosen(item);
    });
    speakerPopUp_->setMenu(menu_);
}

void TurnCellView::select(QAction* item) {
    selected_ = item;
    // setChecked() does not emit triggered, so a selection made by configure() never reports
    // itself as a user's choice.
    item->setChecked(true);
    speakerPopUp_->setText(item->text());
}

void TurnCellView::setPlayingTurn(bool playing) {
    if (playing == isPlayingTurn_) return;
    isPlayingTurn_ = playing;
    update();
}

void TurnCellView::setBackgroundStyle(BackgroundStyle style) {
    backgroundStyle_ = style;
    // The text view was given its colour by the last show(), so a new style has to be passed on to
    // it at once.
    bodyText_->setTextColor(textColor());
}

QColor TurnCellView::textColor() const {
    return backgroundStyle_ == BackgroundStyle::emphasized ? palette().color(QPalette::HighlightedText)
                                                           : palette().color(QPalette::WindowText);
}

std::optional<std::string> TurnCellView::uncertainty(const ReviewParagraph& paragraph,
                                                     const std::optional<std::string>& excluding) {
    const std::vector<const ProjectedTurn*> doubtful = turnCellDoubtful(paragraph, excluding);
    if (doubtful.empty()) return std::nullopt;
    // One overlapping turn among the doubtful ones is enough, and it outranks plain uncertainty.
    if (std::any_of(doubtful.begin(), doubtful.end(), [](const ProjectedTurn* turn) { return turn->overlap; })) {
        return "overlap";
    }
    return "uncertain";
}

std::optional<std::string> TurnCellView::uncertaintyHelp(const ReviewParagraph& paragraph,
                                                         const std::optional<std::string>& excluding) {
    const std::vector<const ProjectedTurn*> doubtful = turnCellDoubtful(paragraph, excluding);
    if (doubtful.empty()) return std::nullopt;
    // Tested in the same order as in uncertainty(), so that the sentence fits the short word. A
    // missing speaker changes only the sentence, not the word.
    if (std::any_of(doubtful.begin(), doubtful.end(), [](const ProjectedTurn* turn) { return turn->overlap; })) {
        return "Someone else spoke at the same time.";
    }
    if (!paragraph.speakerID()) return "No speaker was found for this text.";
    return "The speaker is uncertain here.";
}

void TurnCellView::layOutControls() {
    timeButton_->setGeometry(4, 4, 72, 20);
    speakerPopUp_->setGeometry(82, 2, 176, 22);
    const int w = width();
    const int h = height();
    const bool narrow = w < wideLayoutWidth;
    const int left = narrow ? 4 : 264;
    const int top = narrow ? 30 : 5;
    // At 600 by 60 the text gets x 266, y 5, width 328 and height 50; at 400 by 60 it moves below
    // the controls, to x 6, y 30, width 388 and height 25. The lower bounds keep it at least 36
    // wide and 18 high in a tiny cell, even if it then sticks out.
    const QRect frame(left + 2, top, std::max(w - left - 4, 40) - 4, std::max(h - top - 5, 18));
    // configure() comes here too, often with the size unchanged; the cursor areas are renewed only
    // when the frame really moved.
    if (frame != bodyText_->geometry()) {
        bodyText_->setGeometry(frame);
        bodyText_->resetCursorRects();
    }
}

void TurnCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutControls();
}

// The cell paints before its child widgets, so the wash and the 3 pixel bar at the left edge lie
// beneath the controls and the text.
void TurnCellView::paintEvent(QPaintEvent*) {
    if (!isPlayingTurn_) return;
    QPainter painter(this);
    QColor accent = palette().color(QPalette::Highlight);
    QColor wash = accent;
    wash.setAlphaF(0.12f);
    painter.fillRect(rect(), wash);
    painter.fillRect(QRect(0, 0, 3, height()), accent);
}

}  // namespace auren
