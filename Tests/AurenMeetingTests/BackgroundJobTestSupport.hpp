#pragma once

// Scripted job kinds, a scripted runner and a recording environment for the
// background-job coordinator's tests; the kinds can also run the launch
// tests' probe program through the real command runner.

#include <algorithm>
#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKindOf.hpp"

namespace auren::testsupport {

// What the probe's jobs print.
struct JobProbeValue {
    std::int64_t value = 0;
    bool operator==(const JobProbeValue&) const = default;
};
inline void fromJSON(const JSONReader& reader, JobProbeValue& out) {
    out.value = reader.required<std::int64_t>("value");
}

// A gate a preparation waits at on a worker thread until the test opens it.
class PreparationGate {
public:
    void open(bool answer) {
        {
            std::lock_guard lock(mutex_);
            answer_ = answer;
        }
        changed_.notify_all();
    }
    bool waitForAnswer() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answer_.has_value(); });
        return *answer_;
    }
    bool isWaiting() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bool> answer_;
    int waiting_ = 0;
};

// One call a kind received.
struct KindEnd {
    std::string sessionID;
    std::int32_t code = 0;
    bool preempted = false;
};

// A kind that offers its meetings in order, each one not running, not in use
// and not delayed, at its priority, and answers from its script.
class ScriptedKind final : public BackgroundJobKindOf<JobProbeValue> {
public:
    explicit ScriptedKind(std::string kindName = "Probe", std::vector<std::string> offers = {},
                          BackgroundJobPriority priority = BackgroundJobPriority::automatic)
        : offers(offers.begin(), offers.end()), priority(priority), kindName_(std::move(kindName)) {}

    // The script.
    std::deque<std::string> offers;
    BackgroundJobPriority priority;
    std::function<BackgroundJobCommand(const std::string& sessionID)> command = [](const std::string&) {
        return BackgroundJobCommand{{"exit:0"}, "out", "err", 1 << 20};
    };
    std::optional<ReviewMaintenance::Command> holdCommand;
    bool askedFor = false;
    bool isFinding = false;
    bool isAskedForFinding = false;
    bool wanted = true;
    // Makes a preparation for a meeting; none when empty or it gives none.
    std::function<Preparation(const std::string& sessionID)> preparing;
    // The ends, in turn; `finished` once the script is used up.
    std::deque<BackgroundJobEnd> ends;
    BackgroundJobEnd startFailure = BackgroundJobEnd::retryAll();
    BackgroundJobEnd nothing = BackgroundJobEnd::finished();
    // Meetings dropped from the offers as soon as their job ended in any way.
    bool dropEnded = false;

    // What the kind was told and asked.
    std::vector<std::optional<std::string>> looks;
    std::vector<BackgroundJobHolds> searches;
    std::vector<BackgroundJobHolds> asked;
    std::vector<KindEnd> endsSeen;
    std::vector<std::string> startFailures;
    std::vector<std::string> nothingToDos;
    std::vector<std::int64_t> attempts;
    std::vector<std::string> settledSessions;

    std::string name() const override { return kindName_; }
    std::string runningText() const override { return kindName_ + " running"; }
    std::optional<ReviewMaintenance::Command> reviewHold() const override { return holdCommand; }
    bool finding() const override { return isFinding; }
    bool askedForFinding() const override { return isAskedForFinding; }
    void willLook(const std::optional<std::string>& running) override { looks.push_back(running); }
    void lookForWork(const BackgroundJobHolds& holds) override { searches.push_back(holds); }
    bool askedForWaiting(const BackgroundJobHolds&) override { return askedFor; }
    std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) override {
        asked.push_back(holds);
        for (const auto& sessionID : offers) {
            if (holds.running == sessionID || holds.inUse.contains(sessionID) || !holds.delayOver(sessionID)) continue;
            return BackgroundJobPick{sessionID, "/sessions/" + sessionID, priority, command(sessionID)};
        }
        return std::nullopt;
    }
    Preparation preparation(const BackgroundJobPick& pick) override {
        return preparing ? preparing(pick.sessionID) : Preparation{};
    }
    bool stillWanted(const BackgroundJobPick& pick) override {
        if (!wanted) drop(pick.sessionID);
        return wanted;
    }
    BackgroundJobEnd nothingToDo(const std::string& sessionID) override {
        nothingToDos.push_back(sessionID);
        drop(sessionID);
        return nothing;
    }
    BackgroundJobEnd startFailed(const std::string& sessionID) override {
        startFailures.push_back(sessionID);
        drop(sessionID);
        return startFailure;
    }
    BackgroundJobEnd ended(const std::string& sessionID, const CommandResult<JobProbeValue>& result,
                           bool preempted) override {
        endsSeen.push_back({sessionID, result.code, preempted});
        drop(sessionID);
        if (ends.empty()) return BackgroundJobEnd::finished();
        const BackgroundJobEnd end = ends.front();
        ends.pop_front();
        return end;
    }
    // 10 s for the first failed attempt, 20 s for the second, ...
    double retryDelay(std::int64_t count) override {
        attempts.push_back(count);
        return 10.0 * static_cast<double>(count);
    }
    void settled(const std::string& sessionID) override { settledSessions.push_back(sessionID); }

private:
    void drop(const std::string& sessionID) {
        if (!dropEnded) return;
        if (const auto offer = std::find(offers.begin(), offers.end(), sessionID); offer != offers.end()) {
            offers.erase(offer);
        }
    }

    std::string kindName_;
};

// A handle whose terminate the test scripts.
class ScriptedHandle final : public BackgroundJobHandle {
public:
    bool answer = true;
    int terminations = 0;
    bool terminate() override {
        ++terminations;
        return answer;
    }
};

// A runner that starts nothing: it keeps each command and its completion,
// and the test ends the job, which reaches the coordinator through `main`.
class ScriptedRunner final : public BackgroundJobRunner {
public:
    explicit ScriptedRunner(std::shared_ptr<Executor> main) : main_(std::move(main)) {}

    struct Started {
        BackgroundJobCommand command;
        Completion completion;
        std::shared_ptr<ScriptedHandle> handle;
    };
    std::vector<Started> started;
    // Commands whose first argument is this fail to start.
    std::string failing = "fail";

    std::shared_ptr<BackgroundJobHandle> startJob(const BackgroundJobCommand& command, Decode,
                                                  Completion completion) override {
        if (!command.arguments.empty() && command.arguments.front() == failing) {
            throw AurenError::io("The tool could not be started.");
        }
        auto handle = std::make_shared<ScriptedHandle>();
        started.push_back({command, std::move(completion), handle});
        return handle;
    }

    // Ends the started job `index` with `code`, as the real runner does: on
    // the main executor.
    void exit(std::size_t index, std::int32_t code) {
        main_->post([completion = started.at(index).completion, code] {
            completion(CommandResult<std::any>{code, std::nullopt, "", std::nullopt});
        });
    }

private:
    std::shared_ptr<Executor> main_;
};

// An environment whose answers the test sets and whose calls it reads back.
struct RecordingEnvironment {
    struct Release {
        std::string kind;
        std::string sessionID;
        std::optional<ReviewMaintenance::Hold> hold;
    };

    Date clock = dateFromUnixSeconds(1'800'000'000);
    bool busy = false;
    std::set<std::string> inUse;
    std::set<std::string> refused;  // sessions beginUsing refuses
    std::function<DeepTranscriptionLock::State()> lock = [] { return DeepTranscriptionLock::State::free(); };

    std::vector<std::string> calls;  // every call's name, in order
    std::vector<std::pair<std::string, std::string>> begun;
    std::vector<Release> releases;
    int changes = 0;

    void advance(double seconds) {
        clock += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    }
    Date at(double secondsAfterStart) const {
        return dateFromUnixSeconds(1'800'000'000) +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsAfterStart));
    }
    int releasesOf(const std::string& sessionID) const {
        return static_cast<int>(std::count_if(releases.begin(), releases.end(),
                                              [&](const Release& release) { return release.sessionID == sessionID; }));
    }

    BackgroundJobCoordinator::Environment functions() {
        BackgroundJobCoordinator::Environment environment{.env = testsupport::testEnv()};
        environment.meetingBusy = [this] {
            calls.push_back("meetingBusy");
            return busy;
        };
        environment.sessionsInUse = [this] {
            calls.push_back("sessionsInUse");
            return inUse;
        };
        environment.beginUsing = [this](const std::string& sessionID, const std::string& operation) {
            calls.push_back("beginUsing");
            if (refused.contains(sessionID)) return false;
            begun.emplace_back(sessionID, operation);
            return true;
        };
        environment.lockState = [this] {
            calls.push_back("lockState");
            return lock();
        };
        environment.released = [this](const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                                      const std::optional<ReviewMaintenance::Hold>& hold) {
            calls.push_back("released");
            releases.push_back({kind->name(), sessionID, hold});
        };
        environment.changed = [this] {
            calls.push_back("changed");
            ++changes;
        };
        environment.now = [this] {
            calls.push_back("now");
            return clock;
        };
        return environment;
    }
};

}  // namespace auren::testsupport
