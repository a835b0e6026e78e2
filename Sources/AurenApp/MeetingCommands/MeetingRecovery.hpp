#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class MeetingCommands;

// What the recovery of interrupted meetings works through; the app's
// delegate gives its own, each closure holding it weakly.
struct MeetingRecoveryParts {
    std::shared_ptr<Executor> main;
    // The single-meeting commands; null without a meeting controller or
    // without the tool.
    std::function<MeetingCommands*()> commands;
    // The interrupted recordings not in `excluding`; nothing without a
    // controller.
    std::function<std::optional<LaunchedTask<std::vector<SessionSummary>>>(std::set<std::string> excluding)>
        interrupted;
    // The standard defaults (the meetings already asked about).
    UserDefaults defaults;
    // Asks whether to recover the meeting now: true for "Recover", false
    // for "Later".
    std::function<bool(const SessionSummary& session)> askRecover;

    // The app's question: an application-modal box with "Recover" first
    // and "Later" second.
    static std::function<bool(const SessionSummary&)> liveQuestion();
};

// The recovery of meetings a crash left open: each interrupted meeting asked
// about once (its ID remembered under "meeting.promptedInterrupted" before
// the question shows), and "Recover" running `session recover <folder>
// --json` as a meeting command that marks the meeting in use ("Recovering…")
// and holds it from its reviews; a meeting already in use is refused with
// the in-use alert. Main executor only; its task holds it weakly.
class MeetingRecovery : public std::enable_shared_from_this<MeetingRecovery> {
public:
    static constexpr const char* promptedKey = "meeting.promptedInterrupted";
    static constexpr const char* recoverButton = "Recover";
    static constexpr const char* laterButton = "Later";

    static std::shared_ptr<MeetingRecovery> make(MeetingRecoveryParts parts);

    // Recovers one meeting; nothing without the commands.
    void runRecovery(const SessionSummary& session);
    // Starts asking about the interrupted meetings not asked about yet, one
    // after the other; nothing without a controller.
    void promptAboutInterruptedRecordings();

    // The question's message and informative text for a meeting.
    static std::string question(const SessionSummary& session);
    static std::string questionText();

private:
    struct Private {};

public:
    MeetingRecovery(Private, MeetingRecoveryParts parts) : parts_(std::move(parts)) {}
    // Stops asking.
    ~MeetingRecovery();
    MeetingRecovery(const MeetingRecovery&) = delete;
    MeetingRecovery& operator=(const MeetingRecovery&) = delete;

private:
    static Task<void> prompting(std::weak_ptr<MeetingRecovery> weak, LaunchedTask<std::vector<SessionSummary>> listed);
    std::set<std::string> prompted() const;
    // Adds the ID to the remembered list; false when it was there already.
    bool remember(const std::string& sessionID) const;

    MeetingRecoveryParts parts_;
    std::optional<LaunchedTask<void>> prompting_;
};

}  // namespace auren
