#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenuItem.hpp"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace auren {

struct ReviewWindowShared;

// The review window's chrome over the window's own controls: the content
// laid out (toolbar row, panes, playback bar, footer row, notices), the
// toolbar and footer kept current from the session, the speakers pane and
// short interjection toggles and the validation of their menu items. The
// window makes it and owns it. Main thread.
class ReviewBars {
public:
    static constexpr const char* learnHelp =
        "When on, naming a person here also learns their voice for suggestions in later meetings. Only for people "
        "who agreed; voiceprints are biometric data.";
    static constexpr const char* learnOffHelp =
        "Remember voices is off (People\u2026), so no voice is learned. Names are kept either way.";
    static constexpr const char* autoMergeHelp =
        "After you name a speaker, merge other speakers whose voice is all but the same into them (one Undo takes "
        "it back). Off: they are only suggested.";
    static constexpr const char* editHelp = "Edit the transcript's words: click a word to change it (Ctrl+E)";
    // The object names of the menu actions validateMenuItem knows.
    static constexpr const char* toggleSpeakersAction = "toggleSpeakers";
    static constexpr const char* toggleShortInterjectionsAction = "toggleShortInterjections";
    static constexpr const char* restoreDeletedWordsAction = "restoreDeletedWords";

    ReviewBars(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewBars(const ReviewBars&) = delete;
    ReviewBars& operator=(const ReviewBars&) = delete;

    // The window's content: its controls configured and laid out.
    QWidget* makeContent();
    // The framed playback bar of the window's playback controls.
    QWidget* makePlaybackBar();

    // Idempotent: everything recomputed from the current state.
    void refreshToolbar();
    void refreshFooter();
    // One notice row appended under the playback bar.
    void addNotice(const ReviewWindow::Notice& notice);

    // The speakers button's action: hides or shows the speakers pane, the
    // turn table focused first when a speaker's name is being typed.
    void toggleSpeakers();
    // The pane's change remembered for the meeting, the button retitled.
    void speakersHiddenChanged(bool hidden);
    void refreshSpeakersButton();
    // Shows or hides the short interjections and remembers the choice.
    void toggleShortInterjections();
    // Sets the item's title and state; whether it is enabled.
    bool validateMenuItem(QAction& item);
    // Validates the menu's items each time it is about to show.
    void validateOnShow(QMenu& menu);

    // Whether `focus` is the focused widget inside `view` (a field of an
    // item view's editor counts as inside the view).
    static bool isEditing(const QWidget* view, const QWidget* focus);
    // One line per item: a separator "-", else the title, U+001F and its kind.
    static std::vector<std::string> assignSignature(const std::vector<AssignMenuItem>& items);

    // The controls, for whoever shows or checks them.
    QWidget* notices() const;
    // The footer's status line.
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* nextUncertainButton() const;
    QToolButton* assignPopUp() const;
    QPushButton* splitButton() const;
    QPushButton* editButton() const;
    QCheckBox* learnBox() const;
    QPushButton* speakersButton() const;
    QAction* confirmAllItem() const;
    QAction* autoMergeItem() const;
    QAction* undoItem() const;
    QAction* findMoreItem() const;
    QAction* microphoneItem() const;
    QToolButton* speakersPopUp() const;
    // The notices the footer shows now.
    const std::vector<ReviewWindow::Notice>& shownNotices() const { return shownNotices_; }
    QToolButton* exportPopUp() const;

private:
    void makeSpeakersMenu();
    void rebuildAssignMenu(const std::vector<AssignMenuItem>& items);
    void noticeAction(const std::string& action);

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
    // The controls only the bars make and use.
    QPointer<QPushButton> speakersButton_;
    QPointer<QToolButton> assignPopUp_;
    QPointer<QToolButton> speakersPopUp_;
    QPointer<QWidget> notices_;
    QPointer<QLabel> statusLabel_;
    QPointer<QVBoxLayout> noticesLayout_;
    // The speakers the assign menu was built for; the notices shown.
    std::vector<std::string> assignSignature_;
    std::vector<ReviewWindow::Notice> shownNotices_;
};

}  // namespace auren
