#pragma once

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMaskFollow.hpp"
#include "AurenMeeting/Workspace/Review/Turns/StateChangeTracker.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace auren {

class EditModeBanner;
class ReviewPanes;
class ReviewWindowWordEditHost;
class ReviewWordEditCoordinator;
class ScreenTextPanel;
class SpeakerSidebarView;
class TurnListView;

// What a review window hands each of its parts (the bars, the playback
// controls, the screen text, the closing, the word, join and speaker
// commands, the word edits' host) besides its public face: the views and
// controls it is made of and the display state they keep between
// refreshes. Fields only; the window owns it and outlives every part it
// hands it to. Main thread only.
struct ReviewWindowShared {
    QPointer<SpeakerSidebarView> sidebar;
    QPointer<TurnListView> turnList;
    QPointer<ReviewPanes> panes;

    // Toolbar, playback bar and footer controls.
    QPointer<QPushButton> playButton;
    QPointer<QLabel> timeLabel;
    QPointer<QSlider> scrubber;
    QPointer<QComboBox> speedPopUp;
    QPointer<QLabel> speakingLabel;
    QPointer<QPushButton> nextUncertainButton;
    QPointer<QPushButton> splitButton;
    QPointer<QLineEdit> searchField;
    QPointer<QToolButton> exportPopUp;
    QPointer<QPushButton> screenTextButton;
    QPointer<QPushButton> editButton;
    QPointer<EditModeBanner> editBanner;
    QPointer<QCheckBox> learnBox;
    QPointer<QLabel> statusLabel;
    // Holds the speaker announced to a screen reader as its accessible name.
    QPointer<QLabel> announcement;
    // The speakers menu's items.
    QPointer<QAction> confirmAllItem;
    QPointer<QAction> findMoreItem;
    QPointer<QAction> microphoneItem;
    QPointer<QAction> autoMergeItem;
    QPointer<QAction> undoItem;

    std::optional<std::string> problem;
    std::optional<std::string> notice;
    std::optional<std::pair<std::string, std::optional<std::string>>> offeredTerm;
    std::string query;
    ReviewParagraphBreaks paragraphBreaks;
    std::int64_t revertsSeen = 0;
    bool positioned = false;
    StateChangeTracker<ReviewPlayer::State> shownPlayerState;
    std::optional<BootClock::time_point> resignedKeyAt;
    std::optional<LaunchedTask<void>> closeTask;
    bool refreshScheduled = false;
    std::vector<AudioChunkRecord> loadedChunks;
    ReviewEchoMaskFollow echoMaskFollow;
    std::int64_t refreshes = 0;
    std::int64_t playbackLoads = 0;
    std::shared_ptr<ReviewWindowWordEditHost> wordEditHost;
    std::shared_ptr<ReviewWordEditCoordinator> wordEdits;
};

}  // namespace auren
