#pragma once

#include <optional>

#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewFollow.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewSpeakerAnnouncer.hpp"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;

namespace auren {

struct ReviewWindowShared;

// The review window's playback bar and the commands that move playback:
// the bar redrawn from the player, the speaker heard and the turn list's
// highlight and scrolling followed, the speaker announced to a screen
// reader, play and pause, scrubbing, the speed, the previous and next turn
// and the next uncertain turn, and the playback keys. The window makes it
// and owns it. Main thread.
class ReviewPlaybackControls {
public:
    // The scrubber's steps in a second.
    static constexpr int scrubberScale = 1000;
    // A seek from the keyboard moves this far.
    static constexpr double keySeek = 5;

    ReviewPlaybackControls(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewPlaybackControls(const ReviewPlaybackControls&) = delete;
    ReviewPlaybackControls& operator=(const ReviewPlaybackControls&) = delete;

    // The controls' actions and the turn list's hand scroll connected.
    void wire();

    // The bar's button, time, scrubber and following redrawn; the window's
    // refreshPlayback runs this first.
    void refreshBar();
    void refreshFollowing();
    void togglePlay();
    // The scrubber moved, by a drag while the left button is down.
    void scrubbed();
    void speedChosen();
    void previousTurn();
    void nextTurn();
    void nextUncertain();
    // Played, following again, and a seek to `time` / playing from `time`.
    void moveTo(double time);
    void playFrom(double time);
    // Space, K, J, L, the arrows and Ctrl+arrows; false: not handled.
    bool handleKey(QKeyEvent& event);
    // The speed pop-up's item of a rate; none for a rate it does not offer
    // (the pop-up then keeps its choice).
    static std::optional<int> speedIndex(double rate);

    // The controls, for whoever shows or checks them.
    QPushButton* playButton() const;
    QLabel* timeLabel() const;
    QSlider* scrubber() const;
    QComboBox* speedPopUp() const;
    QLabel* speakingLabel() const;
    // Whether the turn list follows playback now.
    bool following() const;
    // Whether playback was asked for since the window opened; noted by
    // whatever plays from outside these controls.
    bool played() const { return played_; }
    void notePlayed() { played_ = true; }
    // The hidden label that carries the last announcement.
    QLabel* announcement() const;

private:
    bool ready() const;
    // Played from `time`, the following started over.
    void playAnew(double time);
    // The turn list scrolled by hand: following pauses.
    void userScrolled();
    std::vector<double> turnStarts() const;
    void beep() const;
    bool screenReaderRunning() const;

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
    // A drag of the scrubber under way; playback asked for; the turn list's
    // following of playback; the speaker last announced.
    bool scrubbing_ = false;
    bool played_ = false;
    ReviewFollow follow_;
    ReviewSpeakerAnnouncer announcer_;
};

}  // namespace auren
