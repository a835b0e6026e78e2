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
#include "AurenApp/Review/Window/ScreenReaderStatus.hpp"
#include "AurenMeeting/Workspace/Review/ReviewPlaybackSpeed.hpp"
#include "AurenMeeting/Workspace/Review/ReviewTimeline.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

static double playbackUptime(const SystemEnv& env) {
    return std::chrono::duration<double>(env.bootNow().time_since_epoch()).count();
}

void ReviewPlaybackControls::wire() {
    ReviewWindow& w = window_;
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    const auto command = [weak](void (ReviewPlaybackControls::*run)()) {
        return [weak, run] {
            if (const auto self = weak.lock()) (ReviewPlaybackControls(*self).*run)();
        };
    };
    QObject::connect(w.playButton_, &QPushButton::clicked, w.playButton_, command(&ReviewPlaybackControls::togglePlay));
    QObject::connect(w.scrubber_, &QSlider::valueChanged, w.scrubber_, command(&ReviewPlaybackControls::scrubbed));
    QObject::connect(w.speedPopUp_, &QComboBox::activated, w.speedPopUp_,
                     command(&ReviewPlaybackControls::speedChosen));
    QObject::connect(w.nextUncertainButton_, &QPushButton::clicked, w.nextUncertainButton_,
                     command(&ReviewPlaybackControls::nextUncertain));
    if (const std::optional<int> index = speedIndex(w.player_->rate())) {
        const QSignalBlocker quiet(w.speedPopUp_);
        w.speedPopUp_->setCurrentIndex(*index);
    }
    w.turnList_->onUserScroll = [weak] {
        if (const auto self = weak.lock()) self->follow_.userScrolled(playbackUptime(self->services_.env.get()));
    };
    w.turnList_->table().onReturn = [weak] {
        const auto self = weak.lock();
        if (!self || !self->turnList_ || !ReviewPlaybackControls(*self).ready()) return;
        const std::vector<ProjectedTurn> selected = self->turnList_->selectedTurns();
        if (selected.empty()) return;
        self->played_ = true;
        self->follow_ = ReviewFollow{};
        self->player_->play(selected.front().start);
    };
    w.turnList_->onPlay = [weak](double time) {
        const auto self = weak.lock();
        if (!self || !ReviewPlaybackControls(*self).ready()) return;
        self->played_ = true;
        self->follow_ = ReviewFollow{};
        self->player_->play(time);
    };
}

std::optional<int> ReviewPlaybackControls::speedIndex(double rate) {
    const auto& rates = ReviewPlaybackSpeed::rates;
    const auto found = std::find(rates.begin(), rates.end(), rate);
    if (found == rates.end()) return std::nullopt;
    return static_cast<int>(found - rates.begin());
}

bool ReviewPlaybackControls::ready() const {
    return window_.player_->state() == ReviewPlayer::State::ready();
}

void ReviewPlaybackControls::refreshBar() {
    ReviewWindow& w = window_;
    if (!w.playButton_ || !w.timeLabel_ || !w.scrubber_) return;
    ReviewPlayer& player = *w.player_;
    const bool isReady = ready();
    const bool playing = player.isPlaying();
    const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    if (w.playButton_->text() != title) {
        w.playButton_->setText(title);
        w.playButton_->setIcon(QIcon::fromTheme(
            playing ? QStringLiteral("media-playback-pause") : QStringLiteral("media-playback-start"),
            QApplication::style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay)));
        w.playButton_->setAccessibleName(title);
    }
    w.playButton_->setEnabled(isReady);

    const double total = isReady && player.duration() > 0 ? player.duration() : w.review_->editability().durationSeconds();
    double position = player.currentTime();
    if (w.scrubbing_) {
        const bool down = w.services_.leftButtonDown ? w.services_.leftButtonDown()
                                                     : (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
        if (!down) {
            w.scrubbing_ = false;
        } else {
            position = static_cast<double>(w.scrubber_->value()) / scrubberScale;
        }
    }
    const QString time = QString::fromStdString(TimeFormat::compact(position) + " / " + TimeFormat::duration(total));
    if (w.timeLabel_->text() != time) w.timeLabel_->setText(time);

    w.scrubber_->setEnabled(isReady);
    const int maximum = static_cast<int>(std::lround(std::max(total, 1.0) * scrubberScale));
    {
        const QSignalBlocker quiet(w.scrubber_);
        if (w.scrubber_->maximum() != maximum) w.scrubber_->setMaximum(maximum);
        if (!w.scrubbing_) w.scrubber_->setValue(static_cast<int>(std::lround(player.currentTime() * scrubberScale)));
    }
    w.scrubber_->setAccessibleDescription(
        QString::fromStdString(TimeFormat::compact(position) + " of " + TimeFormat::duration(total)));

    refreshFollowing();
}

void ReviewPlaybackControls::refreshFollowing() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive() || !w.speakingLabel_) return;
    ReviewPlayer& player = *w.player_;
    if (!w.played_ || !ready()) {
        w.turnList_->clearPlaying();
        if (!w.speakingLabel_->text().isEmpty()) w.speakingLabel_->clear();
        w.announcer_.reset();
        return;
    }
    const double position = player.currentTime();
    const ReviewSession::State& state = w.review_->state();
    const std::vector<ProjectedTurn> none;
    const std::vector<ProjectedTurn>& turns = state.projection ? state.projection->shownTurnsWithHidden : none;
    std::vector<std::pair<double, double>> spans;
    spans.reserve(turns.size());
    for (const ProjectedTurn& turn : turns) spans.emplace_back(turn.start, turn.end);
    const std::optional<std::size_t> index = ReviewTimeline::turnIndex(position, spans);
    const ProjectedTurn* turn = index ? &turns[*index] : nullptr;
    std::string speaker = "\u2014";
    if (turn) {
        speaker = "Unknown speaker";
        if (turn->speakerID) {
            if (const std::optional<ProjectedSpeaker> found = w.review_->shown().speaker(*turn->speakerID)) {
                speaker = found->label;
            }
        }
    }
    const QString text = QString::fromStdString(speaker);
    if (w.speakingLabel_->text() != text) {
        w.speakingLabel_->setText(text);
        w.speakingLabel_->setToolTip(turn ? QStringLiteral("Speaking now: ") + text : QString());
    }
    const bool changed =
        w.turnList_->showPlaying(turn ? std::optional<std::string>(turn->id) : std::nullopt, position);
    if ((player.isPlaying() || changed) && w.follow_.isFollowing(playbackUptime(w.services_.env.get()))) {
        w.turnList_->scrollToPlaying();
    }
    if (!player.isPlaying()) {
        w.announcer_.reset();
        return;
    }
    if (!turn || w.announcer_.last == speaker || !screenReaderRunning()) return;
    if (const std::optional<std::string> announced = w.announcer_.announcement(speaker); announced && w.announcement_) {
        // Qt has no announcement event: the hidden label's name is the text
        // and an alert on it asks the screen reader to read it.
        w.announcement_->setAccessibleName(QString::fromStdString(*announced));
        if (w.services_.announce) {
            w.services_.announce(*announced);
            return;
        }
        QAccessibleEvent alert(w.announcement_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

bool ReviewPlaybackControls::screenReaderRunning() const {
    const ReviewWindowServices& services = window_.services_;
    return services.screenReaderRunning ? services.screenReaderRunning() : ScreenReaderStatus::shared().enabled();
}

void ReviewPlaybackControls::beep() const {
    if (window_.services_.beep) {
        window_.services_.beep();
    } else {
        QApplication::beep();
    }
}

void ReviewPlaybackControls::togglePlay() {
    ReviewWindow& w = window_;
    if (!ready()) return;
    if (w.player_->isPlaying()) {
        w.player_->pause();
        return;
    }
    w.played_ = true;
    w.follow_.resume();
    w.player_->togglePlayPause();
}

void ReviewPlaybackControls::scrubbed() {
    ReviewWindow& w = window_;
    w.scrubbing_ = w.services_.leftButtonDown ? w.services_.leftButtonDown()
                                              : (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    if (ready()) {
        w.played_ = true;
        w.follow_.resume();
        w.player_->seek(static_cast<double>(w.scrubber_->value()) / scrubberScale);
    }
    w.refreshPlayback();
}

void ReviewPlaybackControls::speedChosen() {
    ReviewWindow& w = window_;
    const int index = w.speedPopUp_->currentIndex();
    if (index < 0) return;
    bool number = false;
    const double rate = w.speedPopUp_->itemData(index).toDouble(&number);
    if (!number) return;
    w.player_->setRate(rate);
    ReviewPlaybackSpeed::save(rate, w.services_.defaults);
}

std::vector<double> ReviewPlaybackControls::turnStarts() const {
    const ReviewSession::State& state = window_.review_->state();
    std::vector<double> starts;
    if (!state.projection) return starts;
    const std::vector<ProjectedTurn>& turns =
        state.showsShortInterjections ? state.projection->shownTurnsWithHidden : state.projection->shownTurns;
    for (const ProjectedTurn& turn : turns) starts.push_back(turn.start);
    return starts;
}

void ReviewPlaybackControls::moveTo(double time) {
    ReviewWindow& w = window_;
    w.played_ = true;
    w.follow_.resume();
    w.player_->seek(time);
}

void ReviewPlaybackControls::previousTurn() {
    const double target = ReviewTimeline::previousTurnStart(window_.player_->currentTime(), turnStarts());
    if (ready()) moveTo(target);
}

void ReviewPlaybackControls::nextTurn() {
    if (!ready()) return;
    const std::optional<double> target = ReviewTimeline::nextTurnStart(window_.player_->currentTime(), turnStarts());
    if (!target) {
        beep();
        return;
    }
    moveTo(*target);
}

void ReviewPlaybackControls::nextUncertain() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive()) return;
    const std::vector<std::string> selected = w.turnList_->selectedTurnIDs();
    const std::optional<std::string> after = selected.empty() ? std::nullopt : std::optional(selected.back());
    const std::optional<ProjectedTurn> turn = w.review_->shown().nextUncertain(after);
    if (!turn) {
        beep();
        return;
    }
    const auto listed = [&] {
        for (const ReviewParagraph& paragraph : w.turnList_->paragraphs()) {
            for (const ProjectedTurn& held : paragraph.turns) {
                if (held.id == turn->id) return true;
            }
        }
        return false;
    };
    if (!w.query_.empty() && !listed()) {
        w.query_.clear();
        if (w.searchField_) {
            const QSignalBlocker quiet(w.searchField_);
            w.searchField_->clear();
        }
        w.refresh();
    }
    w.turnList_->select({turn->id}, true);
    w.turnList_->table().setFocus(Qt::OtherFocusReason);
    if (!ready()) return;
    w.played_ = true;
    w.follow_.resume();
    w.player_->play(turn->start);
}

bool ReviewPlaybackControls::handleKey(QKeyEvent& event) {
    ReviewWindow& w = window_;
    if (w.surface_->showsSheet()) return false;
    const QWidget* focused = QApplication::focusWidget();
    if (ReviewKeyWindow::isEditableText(focused)) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event.key();
    const auto seekBy = [&](double seconds) {
        if (!ready()) return;
        moveTo(w.player_->currentTime() + seconds);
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
    return window_.follow_.isFollowing(playbackUptime(window_.services_.env.get()));
}

QPushButton* ReviewPlaybackControls::playButton() const { return window_.playButton_; }
QLabel* ReviewPlaybackControls::timeLabel() const { return window_.timeLabel_; }
QSlider* ReviewPlaybackControls::scrubber() const { return window_.scrubber_; }
QComboBox* ReviewPlaybackControls::speedPopUp() const { return window_.speedPopUp_; }
QLabel* ReviewPlaybackControls::speakingLabel() const { return window_.speakingLabel_; }
QLabel* ReviewPlaybackControls::announcement() const { return window_.announcement_; }

}  // namespace auren
