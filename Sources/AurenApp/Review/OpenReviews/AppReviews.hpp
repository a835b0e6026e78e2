#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewCorrectionLearning.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class MaintenanceLauncher;
class SessionUses;
class ReviewWindow;
struct SessionSummary;

// One meeting whose review is asked for: its session ID, folder and the
// name its messages show.
struct AppReviewRequest {
    std::string sessionID;
    std::filesystem::path directory;
    std::string name;

    // The list row's meeting, under its shown title.
    static AppReviewRequest of(const SessionSummary& session);
    bool operator==(const AppReviewRequest&) const = default;
};

// What every review the app opens is handed besides its session; each
// closure holds the app weakly and answers as if absent once it is gone.
struct AppReviewHooks {
    // The corrections one word edit teaches; empty when the app is gone.
    std::function<std::vector<Correction>(const ReviewWordEdit&)> correctionsToLearn{};
    // The writer of corrections.json; none when the file may not be written.
    std::function<ReviewCorrectionLearning::CorrectionsWriter()> correctionsWriter{};
    // corrections.json changed: read it again.
    std::function<void()> correctionsWritten{};
    // The word list's often-heard-as spellings of a term, read again first;
    // none for a term not in the list.
    std::function<std::optional<std::vector<std::string>>(const std::string& term)> wordListHeardAs{};
    // Adds a term (with a heard-as spelling) to the word list; the notice.
    std::function<std::string(const std::string& term, const std::optional<std::string>& heardAs)>
        addWordListTerm{};
};

// What the app's reviews work through; `live` binds the app's own.
struct AppReviewsParts {
    std::shared_ptr<Executor> main;
    // The clock of the quit's wait for closing reviews.
    std::shared_ptr<TaskTimer> timer;
    // The standard defaults (the meetings whose transcript files are owed).
    UserDefaults defaults;
    // The meeting side's state; null once the app is gone.
    std::function<MeetingAppState*()> state;
    // Loads a meeting's review with the app's services, built and not shown
    // (its errors passed on unchanged).
    std::function<Task<std::shared_ptr<ReviewWindow>>(const AppReviewRequest&, std::shared_ptr<MaintenanceLauncher>)>
        load;
    // Brings the main window forward at the Meetings section with the
    // meeting selected; false without a Meetings section.
    std::function<bool(const std::string& sessionID)> showMeetings;
    // Whether the Meetings section may go to the meeting now; when it may
    // not, it runs `replay` once it can. Empty: always.
    std::function<bool(const std::string& sessionID, std::function<void()> replay)> prepareNavigation{};
    // The section's one-meeting view shows the meeting. Empty: nothing.
    std::function<void(const std::string& sessionID, const std::filesystem::path& directory)> showLive{};
    // The section takes the loaded review into its one-meeting view; false
    // when it cannot now (then the review closes again). Empty: the review
    // shows in its own window.
    std::function<bool(const std::shared_ptr<ReviewWindow>&)> embed{};
    // The Meetings list reads again.
    std::function<void()> refreshList{};
    // A message with its informative text, the app activated first, run
    // modally.
    std::function<void(const std::string& message, const std::string& informative)> alert;
    // The hold of the background job working on the meeting now. Empty:
    // none.
    std::function<std::optional<ReviewMaintenance::Hold>(const std::string& sessionID)> backgroundHold{};
    // Whether the meeting's final transcript or summary is being made; when
    // it is, the caller opens the review again once it is done. Empty: no.
    std::function<bool(const AppReviewRequest&)> waitsForDeepTranscription{};
    std::function<bool(const AppReviewRequest&)> waitsForSummary{};
    // The meeting's title now, read off the main thread.
    std::function<std::optional<std::string>(const std::filesystem::path& session)> readTitle;
    AppReviewHooks reviewHooks{};
    // The meeting controller's registry of sessions in use, its meeting
    // under automatic relabelling and its news that a review opened.
    // Empty: those of the state's controller.
    std::function<SessionUses*()> uses{};
    std::function<std::optional<std::string>()> relabellingSessionID{};
    std::function<void(const std::string& sessionID)> reviewOpened{};
    // The app's task-bar presence for a reason (the review's own). Empty:
    // none kept.
    std::function<void(bool visible, const std::string& reason)> setDockPresence{};
    // The meeting side's answer to a quit that was put off.
    std::function<void(bool shouldTerminate)> replyToTerminate{};
    // How often the open reviews' titles are read again.
    std::chrono::milliseconds titleInterval{2000};
};

// The reviews of meetings opened from the app: at most one per meeting,
// open or being opened, each opened through `openReview` (the list, the
// menus and the one-meeting view), handed the app's hooks, shown in the
// Meetings section or its own window, and its end told to the list and to
// the meetings whose transcript files it left owed. The holds of tool
// commands, background jobs and automatic relabelling take a meeting from
// its open review (read-only under a banner, or closed) and give it back,
// after which the review rereads what changed. Open reviews' titles follow
// renames every 2 s. Its state lives in the meeting side's MeetingAppState;
// every task and closure holds it (and the reviews) weakly. Main executor
// only.
class AppReviews : public std::enable_shared_from_this<AppReviews> {
public:
    static constexpr const char* notAvailableWordList = "The word list is not available.";
    static constexpr const char* exportsNotRewrittenText =
        "Your changes to the speakers are saved, but transcript.md and the other files in the meeting's exports "
        "folder still show the speakers from before. Murmel writes them again the next time you open Review for "
        "this meeting.";
    static constexpr const char* reviewingDoing = "Labelling speakers (Review)\u2026";
    static constexpr auto quitLimit = std::chrono::seconds(10);

    static std::shared_ptr<AppReviews> make(AppReviewsParts parts);

    // ---- Opening ----
    void openReview(const AppReviewRequest& request);
    // The sessions open or being opened: the controller's sessions under
    // review.
    std::set<std::string> sessionsUnderReview() const;

    // ---- The holds (AppReviewsHolds.cpp) ----
    // The hold on the meeting now: a user's command, else the background
    // job's, else the automatic relabelling's while it works on it.
    std::optional<ReviewMaintenance::Hold> runningMaintenance(const std::string& sessionID) const;
    // Takes the meeting from its review for `hold` (waiting for a review
    // still loading); returns once it is read-only or closed.
    Task<void> reviewsLetGo(std::string sessionID, ReviewMaintenance::Hold hold);
    // The hold ended: counted, and the review told to reread.
    void reviewsTakeBack(const std::string& sessionID, const ReviewMaintenance::Hold& hold);
    // A command's or background job's hold ended: the in-use mark cleared
    // and the meeting given back.
    void maintenanceFinished(const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold);
    // The meeting controller's automatic relabelling started or ended.
    void automaticRelabelChanged(const std::string& sessionID, bool running);
    // A review's own relabelling through the tool started or ended.
    void reviewRelabelChanged(const std::string& sessionID, bool running);

    // ---- Titles ----
    void refreshReviewTitle(const std::string& sessionID);
    // Reads every open review's title again; stops the watch when none is
    // open.
    void watchTick();
    bool titleWatchRuns() const;

    // ---- Quitting ----
    // The open reviews close, saving what was typed, within 10 s; then the
    // quit is answered yes. Later, or now without open reviews.
    TerminateReply closeForQuit();

    // The side made over `parts` and bound into the app's hooks: the
    // meetings' set-up fills the controller's and the commands' links to it,
    // and the meeting side's quit answer closes open reviews first.
    static std::shared_ptr<AppReviews> install(AppHooks& hooks, AppReviewsParts parts);
    // The links the controller and the meeting commands reach it through.
    void link(MeetingReviewLinks& links);

    // ---- For tests ----
    const AppReviewsParts& parts() const noexcept { return parts_; }

private:
    struct Private {};

public:
    AppReviews(Private, AppReviewsParts parts) : parts_(std::move(parts)) {}

private:
    static Task<std::shared_ptr<ReviewWindow>> opening(std::weak_ptr<AppReviews> weak, AppReviewRequest request,
                                                       std::weak_ptr<ReviewWindow> closing,
                                                       std::int64_t endedBefore);
    static Task<void> lettingGo(std::weak_ptr<AppReviews> weak, std::string sessionID, ReviewMaintenance::Hold hold,
                                std::optional<LaunchedTask<std::shared_ptr<ReviewWindow>>> loading);
    static Task<void> closed(std::shared_ptr<ReviewWindow> review);
    static Task<void> resumed(std::weak_ptr<AppReviews> weak, std::weak_ptr<ReviewWindow> review,
                              ReviewMaintenance::Hold hold);
    static Task<void> quitting(std::weak_ptr<AppReviews> weak, std::vector<std::shared_ptr<ReviewWindow>> reviews);
    bool prepare(const AppReviewRequest& request);
    void present(const std::shared_ptr<ReviewWindow>& review);
    void install(const std::shared_ptr<ReviewWindow>& review, const std::string& sessionID);
    void reviewClosed(const std::string& sessionID, const ReviewWindow& review);
    void showOpenFailure(const AppReviewRequest& request, const std::exception_ptr& error);
    void startTitleWatch();
    std::int64_t ended(const std::string& sessionID) const;
    MeetingAppState* state() const { return parts_.state ? parts_.state() : nullptr; }
    SessionUses* uses() const;

    AppReviewsParts parts_;
    Log log_{"meeting"};
};

}  // namespace auren
