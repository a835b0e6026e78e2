#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "AurenAppModel/MainWindow/Meetings/LiveMeetingHeader.hpp"

class QMenu;
class QWidget;

namespace auren {

class LiveMeetingView;
class MeetingActionsButton;
class MeetingProgressView;
class MeetingsPane;
class ReviewWindow;

// Which of its modes the Meetings section shows: the list, one meeting's
// view, or that view hosting the meeting's review. It makes and drops the
// one-meeting view, embeds the review the owner hands back, asks the owner
// for the review once the meeting has become reviewable while the section
// shows, and holds back a navigation, a return to the list and the main
// window's close while the embedded review still saves word edits: they
// happen once the review has closed, or not at all when it refuses. Owned by
// the pane; every closure it hands out holds it weakly. Main thread only.
class MeetingNavigation {
public:
    explicit MeetingNavigation(MeetingsPane& pane);
    ~MeetingNavigation();
    MeetingNavigation(const MeetingNavigation&) = delete;
    MeetingNavigation& operator=(const MeetingNavigation&) = delete;

    // The one-meeting view shown; null in list mode.
    LiveMeetingView* live() const;
    // The embedded review; null without one.
    ReviewWindow* review() const;

    // Shows that meeting (only focuses it when it shows already; waits for
    // an embedded review of another meeting to close first).
    void showLive(const std::string& sessionID, const std::filesystem::path& directory);
    // Back to the list, the meeting that showed selected and scrolled to; an
    // embedded review closes first, and the list shows once it has.
    void showList();
    // Embeds the owner's review of the shown meeting; false when another
    // meeting or none shows, or embedding fails (the review may be asked for
    // again then).
    bool installReview(const std::shared_ptr<ReviewWindow>& review);
    // The header and progress from the last read; asks for the review once.
    void refreshLiveHeader();
    // Whether going to that meeting may happen now; false stores `replay`,
    // run once the embedded review has closed.
    bool prepare(const std::string& sessionID, const std::function<void()>& replay);
    // The embedded review has ended its presence here.
    void reviewSurfaceClosed();
    // Whether the main window may close now.
    bool windowShouldClose();
    // The main window became (true) or stopped being the key window.
    void windowKeyChanged(bool key);
    void sectionDidShow();
    void sectionDidHide();
    // The view to focus: the review's turn table, else the transcript; null
    // in list mode.
    QWidget* focusTarget() const;

    // The menu of the shown meeting's ellipsis button; unset: none.
    std::function<std::unique_ptr<QMenu>(const std::string& sessionID)> makeMenu;

private:
    struct Anchor {
        MeetingNavigation* navigation;
    };

    void removeLive();
    void focusShown();

    MeetingsPane& pane_;
    std::shared_ptr<Anchor> anchor_;
    QPointer<LiveMeetingView> live_;
    // The shown meeting's header progress, which the view holds.
    QPointer<MeetingProgressView> progress_;
};

}  // namespace auren
