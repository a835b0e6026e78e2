#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/SessionAudioCleanupCommand.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The job kind that deletes the audio of old meetings while the user has the
// automatic audio clean-up on: it lists the sessions folder at most once an
// hour (off the main executor), offers the coordinator one meeting at a time
// for `murmel session clean-audio <folder> --older-than <days> --json`, a
// deletion that was cut short before any old audio, and checks the meeting
// again with fresh files just before the command starts. The decision is the
// clean-up rule's (AudioCleanupPolicy), the same one the command applies. A
// meeting whose run ended in any way but a preemption, or whose check found
// nothing to do, is not offered again by this object; the next launch's
// object offers it again. Everything runs on the main executor except the
// listing and the preparation's check, which use only the dependencies.
// Held by a `std::shared_ptr` (see make): a scan's result comes back through
// a weak pointer and is dropped once the kind is gone.
class AudioCleanupJobs final : public BackgroundJobKindOf<SessionAudioCleanupCommand::Outcome>,
                               public std::enable_shared_from_this<AudioCleanupJobs> {
public:
    using Outcome = SessionAudioCleanupCommand::Outcome;

    // What the kind reads the sessions with; each may be called on any
    // thread.
    struct Dependencies {
        // All the rows under the sessions folder as of `now`; when empty the
        // catalog's, without a cache, on `env`.
        std::function<std::vector<SessionSummary>(const std::filesystem::path& root, Date now)> list{};
        // One session folder's row as of `now`; when empty the catalog's,
        // without a job lock state or cache, on `env`.
        SessionAudioCleanupCommand::RowReader read{};
        // Whether the folder's audio deletion began and did not finish; by
        // default SessionDeletion::audioDeletionUnfinished.
        std::function<bool(const std::filesystem::path& session)> deletionUnfinished = defaultDeletionUnfinished;
        // The current time; none: the wall clock of `env`.
        std::function<Date()> clock{};
        // The clocks of the kind; required: the caller's.
        std::reference_wrapper<const SystemEnv> env;
        // Why the folder still needs its audio; when empty
        // AudioCleanupPolicy::audioNeeded on `env`.
        SessionAudioCleanupCommand::AudioCheck audioNeeded{};
    };

    static constexpr std::string_view kindName = "Audio cleanup";
    // The operation under which a meeting is marked while its audio goes.
    static constexpr std::string_view runningTextValue = "Deleting old audio\u2026";
    static constexpr std::int64_t maxOutputBytes = 64 * 1024;
    // The sessions folder is listed again no sooner than this after the look
    // that started the last listing, unless a rescan is asked for.
    static constexpr std::chrono::seconds rescanAfter{3600};
    // Seconds before a meeting the coordinator put off is tried again.
    static constexpr double retrySeconds = 600;

    // `main` is the executor every member is called on; the listing runs on
    // its worker pool. With the default dependencies.
    static std::shared_ptr<AudioCleanupJobs> make(std::shared_ptr<Executor> main, Dependencies dependencies);
    // Use make: a kind not held by a shared_ptr never applies a scan.
    AudioCleanupJobs(std::shared_ptr<Executor> main, Dependencies dependencies);

    // ---- Hooks the owner sets after creation (main executor) ----

    // The sessions folder to scan; none: no scan.
    std::optional<std::filesystem::path> root;
    // The clean-up setting: none while the clean-up is off, else the minimum
    // age in days. Read anew at every use.
    std::function<std::optional<std::int64_t>()> olderThanDays = [] { return std::optional<std::int64_t>(); };
    // The meetings a final transcript or an echo analysis still waits for.
    std::function<std::set<std::string>()> pending = [] { return std::set<std::string>(); };
    // True while the clean-up must not start anything.
    std::function<bool()> waiting = [] { return false; };
    // After each finished scan.
    std::function<void()> onScanned = [] {};
    // After the command reported the meeting's audio gone.
    std::function<void(const std::string& sessionID)> onDeleted = [](const std::string&) {};

    // The next look lists the sessions folder even within the hour.
    void rescan() { scannedAt_.reset(); }

    // ---- What the kind holds ----

    // The rows of the last scan, oldest first, less the meetings ended since.
    const std::vector<SessionSummary>& candidates() const noexcept { return candidates_; }
    bool scanning() const noexcept { return scanning_; }
    // The time of the look that started the last finished scan.
    const std::optional<Date>& scannedAt() const noexcept { return scannedAt_; }
    // The meetings this object is done with; it only grows.
    const std::set<std::string>& endedSessions() const noexcept { return ended_; }
    // The meetings whose audio deletion began and did not finish, as scans
    // found them, less the ended ones.
    const std::set<std::string>& unfinished() const noexcept { return unfinished_; }
    // The setting each meeting was picked with, until it ends.
    const std::map<std::string, std::int64_t>& pickedDays() const noexcept { return pickedDays_; }

    // The command that cleans `session` with `days`.
    static BackgroundJobCommand command(const std::filesystem::path& session, std::int64_t days);
    static std::vector<SessionSummary> defaultList(const std::filesystem::path& root, Date now, const SystemEnv& env);
    static bool defaultDeletionUnfinished(const std::filesystem::path& session);

    std::string name() const override { return std::string(kindName); }
    std::string runningText() const override { return std::string(runningTextValue); }
    std::optional<ReviewMaintenance::Command> reviewHold() const override {
        return ReviewMaintenance::Command::deleteAudio;
    }
    void lookForWork(const BackgroundJobHolds& holds) override;
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) override;
    Preparation preparation(const BackgroundJobPick& pick) override;
    bool stillWanted(const BackgroundJobPick& pick) override;
    BackgroundJobEnd nothingToDo(const std::string& sessionID) override;
    BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<Outcome>& result,
                           bool preempted) override;
    double retryDelay(std::int64_t attempts) override;

private:
    // The dependencies with the wall clock of their environment where they name none.
    static Dependencies withClock(Dependencies dependencies);
    // What one listing found.
    struct Scan {
        std::vector<SessionSummary> rows;
        std::set<std::string> unfinished;
    };

    static Task<void> scanFolder(std::weak_ptr<AudioCleanupJobs> kind, std::filesystem::path root, Date now,
                                 std::shared_ptr<const Dependencies> dependencies);
    void scanFinished(Date startedAt, std::optional<Scan> found);
    // The meeting is done with for this object's life: `finished`.
    BackgroundJobEnd endSession(const std::string& sessionID);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<const Dependencies> dependencies_;
    std::vector<SessionSummary> candidates_;
    bool scanning_ = false;
    std::optional<Date> scannedAt_;
    std::set<std::string> ended_;
    std::set<std::string> unfinished_;
    std::map<std::string, std::int64_t> pickedDays_;
};

}  // namespace auren
