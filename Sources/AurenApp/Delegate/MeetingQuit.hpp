#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/Delegate/MeetingQuitAlert.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkAction.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"

class QWidget;

namespace auren {

class AurenAppDelegate;
struct AppParts;

// A meeting recorded inside the app, as the quit sees its launcher. Empty:
// meetings are recorded by recorder children only.
struct MeetingQuitInApp {
    // Such a recording runs (or still saves).
    std::function<bool()> isRecording{};
    // Ends a recording that has handed its speaker labelling to a tool
    // child without waiting for the labelling.
    std::function<bool()> leaveLabellingToItsChild{};
};

// A deletion of several meetings, as the quit sees it. Empty: none runs.
struct MeetingQuitBulk {
    // The action of the run going now; none when no run goes.
    std::function<std::optional<MeetingBulkAction>()> running{};
    // The meetings of the run still to do.
    std::function<int()> remaining{};
    // The quit waits for the run (true) or no longer does (false); the run
    // holds its report back while it does.
    std::function<void(bool waiting)> setQuitting{};
    // Cancels the run: it ends after the meeting it works on now.
    std::function<void()> finishCurrent{};
    // Calls `ended` once the run has ended (at once when none runs).
    std::function<void(std::function<void()> ended)> whenEnded{};
    // The quit was decided: the held report is taken out and returned.
    std::function<std::optional<MeetingBulkReportHold::Report>(bool terminating)> quitDecided{};
};

// What the meeting side's quit works through.
struct MeetingQuitParts {
    // A button's index, or the escape button's when the box was closed.
    using Answer = std::function<void(std::size_t button)>;

    std::shared_ptr<Executor> main;
    // The boot clock of the waits' deadlines and their 0.2 s steps.
    std::shared_ptr<TaskTimer> timer;
    // The meeting side's state; null once the app is gone.
    std::function<MeetingAppState*()> state;
    MeetingQuitInApp inApp{};
    MeetingQuitBulk bulk{};
    // Closes the open reviews to quit: now without any, else later, and the
    // reply (true) is then its own. Empty: now.
    std::function<TerminateReply()> closeReviews{};
    // Opens `alert` application-modal, the app raised first, and hands the
    // button chosen to the answer.
    std::function<void(const MeetingQuitAlert& alert, Answer answer)> ask;
    // The one reply to a quit answered later.
    std::function<void(bool shouldTerminate)> replyToTerminate;
    // A quit answered later was called off: the reading side told.
    std::function<void()> quitCancelled{};
};

// The meeting side's answer to a quit. A running deletion of several
// meetings, a meeting that records (in a recorder child or inside the app)
// and open reviews each change it: the user is asked once, a stop is waited
// for (10 s for a child, 600 s inside the app, with the saving window), the
// reviews close saving what was typed, and a later answer ends in exactly
// one reply. Every question opens without blocking, so the quit is answered
// later whenever one is asked. Its waits hold it weakly and still reply
// (true) once it is gone. Main executor only.
class MeetingQuit : public std::enable_shared_from_this<MeetingQuit> {
public:
    static constexpr std::chrono::seconds childLimit{10};
    static constexpr std::chrono::seconds inAppLimit{600};
    static constexpr std::chrono::milliseconds pollInterval{200};
    static constexpr const char* savingText = "Saving the meeting\u2019s transcript. Murmel quits when it is saved.";

    static std::shared_ptr<MeetingQuit> make(MeetingQuitParts parts);
    // Made over `parts` and bound as the hooks' meeting answer; a quit
    // called off reaches the hooks' reading side unless `parts` says whom.
    static std::shared_ptr<MeetingQuit> install(AppHooks& hooks, MeetingQuitParts parts);
    // The app's own parts over the delegate `app` will hold (its meeting
    // state, its reply), the boot-clock timer of the main executor's pool and
    // the question box below; the reviews' close is the caller's.
    static MeetingQuitParts live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app, const AppParts& parts);
    // The app's own question box (a QMessageBox with plain texts, opened).
    static std::function<void(const MeetingQuitAlert&, MeetingQuitParts::Answer)> liveAsk();

    // The answer: the bulk question while a deletion runs, else the
    // recording question while a meeting starts or records, else the wait
    // for an in-app recording that still saves, else the reviews closed.
    TerminateReply meetingShouldTerminate();
    // The answer while a deletion of several meetings runs; none otherwise.
    std::optional<TerminateReply> quitAfterBulkDeletion();
    // The held bulk report: dropped when terminating, else shown.
    void bulkQuitDecided(bool terminating);
    // Now without open reviews, else later once they have closed.
    TerminateReply quitAfterClosingReviews();
    // After Stop and Save: waits (bounded) until the recording stopped, then
    // closes the reviews and replies; a stop that did not take cancels.
    void waitBeforeQuitting(bool inProcess);
    // The small window shown while a recording inside the app saves.
    void showSavingWindow();

    // ---- State ----
    bool bulkQuitting() const noexcept { return bulkQuitting_; }
    const std::shared_ptr<QWidget>& savingWindow() const noexcept { return savingWindow_; }
    const MeetingQuitParts& parts() const noexcept { return parts_; }

private:
    struct Private {};

public:
    MeetingQuit(Private, MeetingQuitParts parts) : parts_(std::move(parts)) {}

private:
    static Task<void> waiting(std::weak_ptr<MeetingQuit> weak, bool inProcess, MeetingQuitParts parts);
    void recordingAnswered(std::size_t button, bool inProcess);
    void bulkAnswered(std::size_t button);
    void bulkEnded();
    void calledOff();
    void ask(const MeetingQuitAlert& alert, MeetingQuitParts::Answer answer) const;
    void reply(bool shouldTerminate) const;
    MeetingAppState* state() const { return parts_.state ? parts_.state() : nullptr; }
    bool recordsInApp() const;

    MeetingQuitParts parts_;
    bool bulkQuitting_ = false;
    std::shared_ptr<QWidget> savingWindow_;
    Log log_{"meeting"};
};

}  // namespace auren
