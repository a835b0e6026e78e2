#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/RecorderWarning.hpp"
#include "AurenMeeting/Live/Recorder/RecordingReporter.hpp"
#include "AurenMeeting/Live/Recording/RecorderPower.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// What a recording tells while it runs: status.json (through its writer),
// the warnings shown in it and to the user, the answers to control requests
// and the events journaled in the session. A write made while a sleep is
// pending is awaited only until the sleep's deadline and finishes on its
// own after it. Runs on the recorder's executor, as the recorder does; the
// writes themselves run on worker threads.
class RecorderStatusKeeper {
public:
    struct Services {
        std::shared_ptr<SessionArchive> archive;
        std::shared_ptr<TaskTimer> timer;
        // The pending sleep's deadline; kept alive by the recorder that owns both.
        const RecorderPower* power = nullptr;
        RecordingReporter reporter;
        std::function<Date()> now;
        // The form in which a warning is shown now; none when it is not
        // shown at all (a stall that no track has any more).
        std::function<std::optional<RecorderWarning>(RecorderWarning)> shownForm;
        // Whether the session still takes events.
        std::function<bool()> archiveOpen;
    };

    explicit RecorderStatusKeeper(Services services);
    ~RecorderStatusKeeper();
    RecorderStatusKeeper(const RecorderStatusKeeper&) = delete;
    RecorderStatusKeeper& operator=(const RecorderStatusKeeper&) = delete;

    // The writer of status.json, once the setup files are written; the
    // phase last written is "starting".
    void open(std::shared_ptr<StatusWriter> writer);
    const std::shared_ptr<StatusWriter>& status() const noexcept { return status_; }

    Task<void> updateStatus(StatusWriter::Change change);
    // The same made on the calling thread while no sleep is pending (the
    // loop awaits it either way, and a hand-over to a worker would cost that
    // thread and this one a wake-up each second); through updateStatus
    // otherwise.
    Task<void> updateStatusInPlace(StatusWriter::Change change);
    Task<void> setPhase(RecorderPhase phase);
    Task<void> recordEvent(std::string kind, std::map<std::string, std::string> details);
    // Awaits `work`; while a sleep is pending only until the sleep deadline,
    // leaving it to finish on its own. The work's error, or none.
    Task<std::exception_ptr> beforeSleepDeadline(std::string label, Task<void> work);

    Task<void> warn(RecorderWarning warning);
    Task<void> clearWarning(RecorderWarningCode code);
    // A warning taken out of the shown set without a status write.
    void forgetWarning(RecorderWarningCode code) { shownWarnings_.erase(code); }
    const std::set<RecorderWarningCode>& shownWarnings() const noexcept { return shownWarnings_; }

    // A stop request the recording sends itself: never answered in status.json.
    void noteInternalRequest(std::string id) { internalRequests_.insert(std::move(id)); }
    const std::set<std::string>& internalRequests() const noexcept { return internalRequests_; }
    Task<void> acknowledge(ControlAck ack, std::optional<RecorderPhase> phase, std::optional<std::int64_t> markers);
    Task<void> rejected(std::string file, std::string reason);
    // Every request still in the control folder answered as ignored.
    Task<void> answerStoppedRequests();

    // The phase the status shows, as last written; none when unknown.
    std::optional<RecorderPhase> lastStatusPhase() const noexcept { return lastStatusPhase_; }
    void noteStatusPhase(RecorderPhase phase) { lastStatusPhase_ = phase; }

private:
    const Services services_;
    std::shared_ptr<StatusWriter> status_;
    std::set<RecorderWarningCode> shownWarnings_;
    std::set<std::string> internalRequests_;
    std::optional<RecorderPhase> lastStatusPhase_ = RecorderPhase::starting;
};

}  // namespace auren
