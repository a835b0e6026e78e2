#pragma once

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Review/Window/ReviewWindow.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

namespace auren {

class EditModeBanner;
class ReviewPanes;
class SpeakerSidebarView;
class TurnListView;

// Only what is shared between a review window's parts (the bars, the
// playback controls, the screen text, the closing, the word, join and
// speaker commands, the word edits' host) and the window itself: the views
// and controls that one part makes and others use, and the display state
// that more than one of them reads or changes. What a single part keeps is
// that part's own. Fields only; the window owns it and outlives every part
// it hands it to. Main thread only.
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
    // Holds the speaker announced to a screen reader as its accessible name.
    QPointer<QLabel> announcement;
    // The speakers menu's items.
    QPointer<QAction> confirmAllItem;
    QPointer<QAction> findMoreItem;
    QPointer<QAction> microphoneItem;
    QPointer<QAction> autoMergeItem;
    QPointer<QAction> undoItem;

    // The footer's problem and notice, the term offered to the word list,
    // the search, the user's row breaks and joins, and the close under way.
    std::optional<std::string> problem;
    std::optional<std::string> notice;
    std::optional<std::pair<std::string, std::optional<std::string>>> offeredTerm;
    std::string query;
    ReviewParagraphBreaks paragraphBreaks;
    std::optional<LaunchedTask<void>> closeTask;
};

}  // namespace auren
