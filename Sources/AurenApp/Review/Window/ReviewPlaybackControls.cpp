/*
 * Connects the play button, scrubber, speed list, turn list and playback keys to the window's
 * player, and writes the player's state back into those widgets. wire makes the connections;
 * refreshBar then copies time and state to the bar and ends with refreshFollowing, which marks the
 * current turn, names its speaker and scrolls to it. The widgets are reached through shared_.
 * played_ holds back the turn marking until playback or a seek has been asked for, follow_ decides
 * whether the list scrolls along, and scrubbing_ keeps a refresh from moving a slider that is
 * being dragged.
 */
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnTableView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ScreenReaderStatus.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewTimeline.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

// Seconds on the boot clock, as a plain number. follow_ is given this clock both when the user
// scrolls and when it is asked whether it still follows, so the two must not be mixed with another
// time source.
static double playbackUptime(const SystemEnv& env) {
    return std::chrono::duration<double>(env.bootNow().time_since_epoch()).count();
}

// The window must already be owned by a shared_ptr here, as weak_from_this is otherwise empty and
// the callbacks would do nothing. They hold the window weakly, so a widget that outlives it
// neither keeps it alive nor calls into it.
void ReviewPlaybackControls::wire() {
    ReviewWindow& w = window_;
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    // Wraps a member function as a slot without arguments; Qt drops the signal's own value, and
    // the handlers read the widget instead.
    const auto command = [weak](void (ReviewPlaybackControls::*run)()) {
        return [weak, run] {
            if (const auto self = weak.lock()) (self->playback().*run)();
        };
    };
    QObject::connect(shared_.playButton, &QPushButton::clicked, shared_.playButton,
                     command(&ReviewPlaybackControls::togglePlay));
    QObject::connect(shared_.scrubber, &QSlider::valueChanged, shared_.scrubber,
                     command(&ReviewPlaybackControls::scrubbed));
    QObject::connect(shared_.speedPopUp, &QComboBox::activated, shared_.speedPopUp,
                     command(&ReviewPlaybackControls::speedChosen));
    QObject::connect(shared_.nextUncertainButton, &QPushButton::clicked, shared_.nextUncertainButton,
                     command(&ReviewPlaybackControls::nextUncertain));
    // The position in the rates table is used as the list's index, so the items must stand in the
    // table's order. A rate outside the table leaves the selection as it is.
    if (const std::optional<int> index = speedIndex(w.player().rate())) {
        const QSignalBlocker quiet(shared_.speedPopUp);
        shared_.speedPopUp->setCurrentIndex(*index);
    }
    shared_.turnList->onUserScroll = [weak] {
        if (const auto self = weak.lock()) self->playback().userScrolled();
    };
    shared_.turnList->table().onReturn = [weak] {
        const auto self = weak.lock();
        if (!self || !self->turnList() || !self->playback().ready()) return;
        const std::vector<ProjectedTurn> selected = self->turnList()->selectedTurns();
        // With several turns selected, playback starts at the first one in the returned list.
        if (!selected.empty()) self->playback().playAnew(selected.front().start);
    };
    shared_.turnList->onPlay = [weak](double time) {
        const auto self = weak.lock();
        if (self && self->playback().ready()) self->playback().playAnew(time);
    };
}

// Compares doubles exactly, so a rate matches only if it equals a table value to the last bit.
std::optional<int> ReviewPlaybackControls::speedIndex(double rate) {
    const auto& rates = ReviewPlaybackSpeed::rates;
    const auto found = std::find(rates.begin(), rates.end(), rate);
    if (found == rates.end()) return std::nullopt;
    return static_cast<int>(found - rates.begin());
}

bool ReviewPlaybackControls::ready() const {
    return window_.player().state() == ReviewPlayer::State::ready();
}

void ReviewPlaybackControls::refreshBar() {
    ReviewWindow& w = window_;
    if (!shared_.playButton || !shared_.timeLabel || !shared_.scrubber) return;
    ReviewPlayer& player = w.player();
    const bool isReady = ready();
    const bool playing = player.isPlaying();
    const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    if (shared_.playButton->text() != title) {
        shared_.playButton->setText(title);
        shared_.playButton->setIcon(QIcon::fromTheme(
            playing ? QStringLiteral("media-playback-pause") : QStringLiteral("media-playback-start"),
            QApplication::style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay)));
        shared_.playButton->setAccessibleName(title);
    }
    shared_.playButton->setEnabled(isReady);

    // Until the player is ready with a positive duration, the length comes from the review's
    // editability data, so the bar can show a total before the audio is loaded.
    const double total =
        isReady && player.duration() > 0 ? player.duration() : w.review()->editability().durationSeconds();
    double position = player.currentTime();
    // The end of a drag is noticed here, by finding the left button up on a refresh. While it is
    // down, the time shown is that of the slider's handle rather than the player's.
    if (scrubbing_) {
        const bool down = w.services().leftButtonDown ? w.services().leftButtonDown()
                                                     : (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
        if (!down) {
            scrubbing_ = false;
        } else {
            position = static_cast<double>(shared_.scrubber->value()) / scrubberScale;
        }
    }
    const QString time = QString::fromStdString(TimeFormat::compact(position) + " / " + TimeFormat::duration(total));
    if (shared_.timeLabel->text() != time) shared_.timeLabel->setText(time);

    shared_.scrubber->setEnabled(isReady);
    // Slider steps are seconds times scrubberScale. The length counts as at least one second, so a
    // total of 0 still leaves the slider a range.
    const int maximum = static_cast<int>(std::lround(std::max(total, 1.0) * scrubberScale));
    {
        // A new maximum can clamp the value, and both setters can emit valueChanged. Unblocked,
        // that would run scrubbed, and a plain refresh would seek the player.
        const QSignalBlocker quiet(shared_.scrubber);
        if (shared_.scrubber->maximum() != maximum) shared_.scrubber->setMaximum(maximum);
        if (!scrubbing_) {
            shared_.scrubber->setValue(static_cast<int>(std::lround(player.currentTime() * scrubberScale)));
        }
    }
    shared_.scrubber->setAccessibleDescription(
        QString::fromStdString(TimeFormat::compact(position) + " of " + TimeFormat::duration(total)));

    refreshFollowing();
}

void ReviewPlaybackControls::refreshFollowing() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive() || !shared_.speakingLabel) return;
    ReviewPlayer& player = w.player();
    // Before the first play or seek, or while the player is not ready, no turn is marked and the
    // speaker label is empty.
    if (!played_ || !ready()) {
        shared_.turnList->clearPlaying();
        if (!shared_.speakingLabel->text().isEmpty()) shared_.speakingLabel->clear();
        announcer_.reset();
        return;
    }
    const double position = player.currentTime();
    const ReviewSession::State& state = w.review()->state();
    const std::vector<ProjectedTurn> none;
    // Hidden turns are included whatever the display setting, so the speaker is also named during
    // a turn the list leaves out.
    const std::vector<ProjectedTurn>& turns = state.projection ? state.projection->shownTurnsWithHidden : none;
    std::vector<std::pair<double, double>> spans;
    spans.reserve(turns.size());
    for (const ProjectedTurn& turn : turns) spans.emplace_back(turn.start, turn.end);
    // The spans are built in the order of the turns, so the index found for one is valid for the
    // other.
    const std::optional<std::size_t> index = ReviewTimeline::turnIndex(position, spans);
    const ProjectedTurn* turn = index ? &turns[*index] : nullptr;
    // A dash stands for a position outside the turns. Inside one, the name stays "Unknown speaker"
    // if the turn has no speaker ID or the ID is not found.
    std::string speaker = "\u2014";
    if (turn) {
        speaker = "Unknown speaker";
        if (turn->speakerID) {
            if (const std::optional<ProjectedSpeaker> found = w.review()->shown().speaker(*turn->speakerID)) {
                speaker = found->label;
            }
        }
    }
    const QString text = QString::fromStdString(speaker);
    if (shared_.speakingLabel->text() != text) {
        shared_.speakingLabel->setText(text);
        shared_.speakingLabel->setToolTip(turn ? QStringLiteral("Speaking now: ") + text : QString());
    }
    const bool changed =
        shared_.turnList->showPlaying(turn ? std::optional<std::string>(turn->id) : std::nullopt, position);
    // While playing, each refresh may scroll; while paused, only a change of the marked turn does,
    // for instance after a seek. Either way follow_ has to agree.
    if ((player.isPlaying() || changed) && follow_.isFollowing(playbackUptime(w.services().env.get()))) {
        shared_.turnList->scrollToPlaying();
    }
    if (!player.isPlaying()) {
        announcer_.reset();
        return;
    }
    // The screen reader is asked about last, after the cheaper tests. A gap between turns returns
    // here without touching announcer_, so the same speaker going on after it is not announced
    // again while announcer_.last still holds that name.
    if (!turn || announcer_.last == speaker || !screenReaderRunning()) return;
    if (const std::optional<std::string> announced = announcer_.announcement(speaker);
        announced && shared_.announcement) {
        // Qt has no announcement event: the hidden label's name is the text
        // and an alert on it asks the screen reader to read it.
        shared_.announcement->setAccessibleName(QString::fromStdString(*announced));
        // A supplied announce service takes the place of the accessibility event; the label's name
        // is set in both cases.
        if (w.services().announce) {
            w.services().announce(*announced);
            return;
        }
        QAccessibleEvent alert(shared_.announcement, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

bool ReviewPlaybackControls::screenReaderRunning() const {
    const ReviewWindowServices& services = window_.services();
    return services.screenReaderRunning ? services.screenReaderRunning() : ScreenReaderStatus::shared().enabled();
}

void ReviewPlaybackControls::beep() const {
    if (window_.services().beep) {
        window_.services().beep();
    } else {
        QApplication::beep();
    }
}

// Pausing leaves played_ set, so the current turn stays marked. Starting again also resumes
// following, even if the user had scrolled away.
void ReviewPlaybackControls::togglePlay() {
    ReviewWindow& w = window_;
    if (!ready()) return;
    if (w.player().isPlaying()) {
        w.player().pause();
        return;
    }
    played_ = true;
    follow_.resume();
    w.player().togglePlayPause();
}

void ReviewPlaybackControls::scrubbed() {
    ReviewWindow& w = window_;
    // valueChanged also comes from the keyboard, so the mouse button tells a drag from a single
    // step. With the button up, the next refresh is free to move the slider again.
    scrubbing_ = w.services().leftButtonDown ? w.services().leftButtonDown()
                                              : (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    if (ready()) {
        played_ = true;
        follow_.resume();
        w.player().seek(static_cast<double>(shared_.scrubber->value()) / scrubberScale);
    }
    w.refreshPlayback();
}

void ReviewPlaybackControls::speedChosen() {
    ReviewWindow& w = window_;
    const int index = shared_.speedPopUp->currentIndex();
    if (index < 0) return;
    bool number = false;
    // The rate is taken from the item's data, not its label; an item whose data is no number
    // changes and saves nothing.
    const double rate = shared_.speedPopUp->itemData(index).toDouble(&number);
    if (!number) return;
    w.player().setRate(rate);
    ReviewPlaybackSpeed::save(rate, w.services().defaults);
}

// Follows the display setting, so the jumps to the previous and next turn skip short interjections
// while these are hidden. Without a projection the list is empty.
std::vector<double> ReviewPlaybackControls::turnStarts() const {
    const ReviewSession::State& state = window_.review()->state();
    std::vector<double> starts;
    if (!state.projection) return starts;
    const std::vector<ProjectedTurn>& turns =
        state.showsShortInterjections ? state.projection->shownTurnsWithHidden : state.projection->shownTurns;
    for (const ProjectedTurn& turn : turns) starts.push_back(turn.start);
    return starts;
}

// Seeks without asking for playback, unlike playFrom and playAnew.
void ReviewPlaybackControls::moveTo(double time) {
    ReviewWindow& w = window_;
    played_ = true;
    follow_.resume();
    w.player().seek(time);
}

// Puts a fresh ReviewFollow in place of the old one, where moveTo and playFrom call resume on the
// existing one.
void ReviewPlaybackControls::playAnew(double time) {
    played_ = true;
    follow_ = ReviewFollow{};
    window_.player().play(time);
}

void ReviewPlaybackControls::userScrolled() {
    follow_.userScrolled(playbackUptime(window_.services().env.get()));
}

void ReviewPlaybackControls::playFrom(double time) {
    ReviewWindow& w = window_;
    played_ = true;
    follow_.resume();
    w.player().play(time);
}

// There is always a target here, so no beep is needed, unlike in nextTurn, where the last turn may
// have no successor.
void ReviewPlaybackControls::previousTurn() {
    const double target = ReviewTimeline::previousTurnStart(window_.player().currentTime(), turnStarts());
    if (ready()) moveTo(target);
}

void ReviewPlaybackControls::nextTurn() {
    if (!ready()) return;
    const std::optional<double> target = ReviewTimeline::nextTurnStart(window_.player().currentTime(), turnStarts());
    if (!target) {
        beep();
        return;
    }
    moveTo(*target);
}

void ReviewPlaybackControls::nextUncertain() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive()) return;
    const std::vector<std::string> selected = shared_.turnList->selectedTurnIDs();
    // The search goes on from the last selected turn, so repeated calls step through the uncertain
    // turns, each call selecting the one it found.
    const std::optional<std::string> after = selected.empty() ? std::nullopt : std::optional(selected.back());
    const std::optional<ProjectedTurn> turn = w.review()->shown().nextUncertain(after);
    if (!turn) {
        beep();
        return;
    }
    const auto listed = [&] {
        for (const ReviewParagraph& paragraph : shared_.turnList->paragraphs()) {
            for (const ProjectedTurn& held : paragraph.turns) {
                if (held.id == turn->id) return true;
            }
        }
        return false;
    };
    // A search can filter the found turn out of the list. The query is then dropped and the list
    // rebuilt before select runs, since select needs the turn to be listed. The field is cleared
    // with its signals blocked, leaving the one explicit refresh.
    if (!shared_.query.empty() && !listed()) {
        shared_.query.clear();
        if (shared_.searchField) {
            const QSignalBlocker quiet(shared_.searchField);
            shared_.searchField->clear();
        }
        w.refresh();
    }
    shared_.turnList->select({turn->id}, true);
    // Moving the focus to the table also takes it out of a search field, where handleKey would
    // leave the playback keys to the text.
    shared_.turnList->table().setFocus(Qt::OtherFocusReason);
    // The turn is selected even when the player is not ready; just the playback is left out.
    if (!ready()) return;
    played_ = true;
    follow_.resume();
    w.player().play(turn->start);
}

// Gives way to an open sheet and to editable text, where a space or a K is typing. Read-only text
// does not stop the keys.
bool ReviewPlaybackControls::handleKey(QKeyEvent& event) {
    ReviewWindow& w = window_;
    if (w.surface().showsSheet()) return false;
    const QWidget* focused = QApplication::focusWidget();
    if (ReviewKeyWindow::isEditableText(focused)) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event.key();
    const auto seekBy = [&](double seconds) {
        if (!ready()) return;
        moveTo(w.player().currentTime() + seconds);
    };
    if (modifiers == Qt::ControlModifier) {
        if (key == Qt::Key_Left) {
            previousTurn();
            return true;
        }
        if (key == Qt::Key_Right) {
            nextTurn();
            return true;
        }
        return false;
    }
    if (modifiers != Qt::NoModifier) return false;
    switch (key) {
    case Qt::Key_Left:
        // The arrows are consumed even when the player is not ready and nothing moves, whereas J
        // and L are then passed on.
        seekBy(-keySeek);
        return true;
    case Qt::Key_Right:
        seekBy(keySeek);
        return true;
    case Qt::Key_Space:
        // With every control reachable by Tab, a focused button takes the space.
        if (QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls &&
            qobject_cast<const QAbstractButton*>(focused) != nullptr) {
            return false;
        }
        [[fallthrough]];
    case Qt::Key_K:
        // A held key sends repeats, which are consumed without toggling; otherwise playback would
        // flip between play and pause until release.
        if (!event.isAutoRepeat()) togglePlay();
        return true;
    case Qt::Key_J:
        if (!ready()) return false;
        seekBy(-keySeek);
        return true;
    case Qt::Key_L:
        if (!ready()) return false;
        seekBy(keySeek);
        return true;
    default:
        return false;
    }
}

bool ReviewPlaybackControls::following() const {
    return follow_.isFollowing(playbackUptime(window_.services().env.get()));
}

// These getters pass on what shared_ holds at the moment, which may be null, as the tests in
// refreshBar and refreshFollowing allow for.
QPushButton* ReviewPlaybackControls::playButton() const { return shared_.playButton; }
QLabel* ReviewPlaybackControls::timeLabel() const { return shared_.timeLabel; }
QSlider* ReviewPlaybackControls::scrubber() const { return shared_.scrubber; }
QComboBox* ReviewPlaybackControls::speedPopUp() const { return shared_.speedPopUp; }
QLabel* ReviewPlaybackControls::speakingLabel() const { return shared_.speakingLabel; }
QLabel* ReviewPlaybackControls::announcement() const { return shared_.announcement; }

}  // namespace auren
