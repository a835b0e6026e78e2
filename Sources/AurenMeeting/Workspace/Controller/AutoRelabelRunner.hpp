#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"
#include "AurenMeeting/Workspace/Controller/SessionListing.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// An automatic relabel of a session started (`running`) or its command ended.
struct AutoRelabelChange {
    std::string sessionID;
    bool running = false;
    bool operator==(const AutoRelabelChange&) const = default;
};

// The meeting controller's automatic relabel of the speakers of a recent
// meeting whose labelling did not complete: through the tool, at most twice
// a meeting, one at a time, never of a session some operation uses or a
// review shows. Every member runs on `main`; its checks hold it weakly.
class AutoRelabelRunner : public std::enable_shared_from_this<AutoRelabelRunner> {
public:
    // The use of a session whose speakers are being relabelled automatically.
    static constexpr const char* relabelDoing = "Labelling speakers automatically…";

    struct Setup {
        std::shared_ptr<Executor> main;
        // The boot clock of `lastRelabel`.
        std::shared_ptr<TaskTimer> timer;
        // Runs the relabel; without it none runs.
        std::shared_ptr<MaintenanceLauncher> maintenance{};
        std::shared_ptr<const SessionListing> listing;
        // The followed meeting: a relabel runs only while it is idle.
        std::shared_ptr<const MeetingReducer> meeting;
        // Where a relabelled session is marked in use.
        std::shared_ptr<SessionUses> uses;
        std::function<Date()> now;
        std::function<bool()> modelsInstalled;
        std::function<std::set<std::string>()> sessionsUnderReview;
        std::function<void(const AutoRelabelChange&)> onChange{};
        // The attempts per meeting; empty: kept in memory only.
        std::function<RelabelAttempts()> loadAttempts{};
        std::function<void(const RelabelAttempts&)> saveAttempts{};
    };

    explicit AutoRelabelRunner(Setup setup);

    // One check: `lastRelabel` moves to now; with a maintenance launcher, no
    // relabel prepared or running, the meeting idle and the speaker models
    // installed, the sessions folder is listed off the main executor and the
    // first candidate of AutoRelabelPolicy that no operation uses and no
    // review shows gets `session diarize <folder> --json` as a watched child
    // (its outputs discarded), counted as one attempt once it started.
    void run();
    bool relabelling() const noexcept { return relabelling_; }
    // The session whose relabel command runs.
    const std::optional<std::string>& relabellingSessionID() const noexcept { return relabellingSessionID_; }
    // When the last check ran, on the boot clock.
    const std::optional<BootClock::time_point>& lastRelabel() const noexcept { return lastRelabel_; }

private:
    static Task<void> check(std::weak_ptr<AutoRelabelRunner> weak, Date checkedAt);
    void listed(const std::vector<SessionSummary>& rows, Date checkedAt);
    void ended(const std::string& sessionID, std::int32_t status);
    RelabelAttempts loadAttempts() const;
    void saveAttempts(const RelabelAttempts& attempts);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    const std::shared_ptr<MaintenanceLauncher> maintenance_;
    const std::shared_ptr<const SessionListing> listing_;
    const std::shared_ptr<const MeetingReducer> meeting_;
    const std::shared_ptr<SessionUses> uses_;
    const std::function<Date()> now_;
    const std::function<bool()> modelsInstalled_;
    const std::function<std::set<std::string>()> sessionsUnderReview_;
    const std::function<void(const AutoRelabelChange&)> onChange_;
    const std::function<RelabelAttempts()> loadAttempts_;
    const std::function<void(const RelabelAttempts&)> saveAttempts_;

    bool relabelling_ = false;
    std::optional<std::string> relabellingSessionID_;
    std::optional<BootClock::time_point> lastRelabel_;
    RelabelAttempts attemptsInMemory_;
};

}  // namespace auren
