/*
 * Turns what happens in a recording into status.json changes, journal events and messages to the
 * user. Status changes are closures applied by the status writer, mostly on a worker thread, and
 * both they and the journal writes pass through one wait that gives up at a pending sleep's
 * deadline. A failed write is logged and the recording goes on. The writer has to be handed over
 * through open() before any status change is made. The set of shown warnings decides whether a
 * warning is also reported to the user.
 */
#include "AurenMeeting/Live/Recording/RecorderStatusKeeper.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"

namespace auren {

using namespace std::string_literals;

namespace RecorderStatusKeeperDetail {

// Answers kept in status.json, the newest last.
constexpr std::size_t answersKept = 32;

}  // namespace RecorderStatusKeeperDetail

RecorderStatusKeeper::RecorderStatusKeeper(Services services) : services_(std::move(services)) {}

RecorderStatusKeeper::~RecorderStatusKeeper() = default;

void RecorderStatusKeeper::open(std::shared_ptr<StatusWriter> writer) {
    status_ = std::move(writer);
    lastStatusPhase_ = RecorderPhase::starting;
}

// Returns the work's error instead of throwing it, so callers can log it and carry on. Work that
// outlasts the deadline yields no error either: a null result does not prove that the write is
// complete.
Task<std::exception_ptr> RecorderStatusKeeper::beforeSleepDeadline(std::string label, Task<void> work) {
    const auto sleepDeadline = services_.power->sleepDeadline();
    if (!sleepDeadline) {
        try {
            co_await std::move(work);
        } catch (...) {
            co_return std::current_exception();
        }
        co_return nullptr;
    }
    auto left = *sleepDeadline - services_.timer->now();
    // A deadline already past gives a wait of zero, not a negative one: 5 s late becomes 0, 20 s
    // ahead stays 20 s, and three hours ahead is cut to one.
    left = std::clamp<BootClock::duration>(left, BootClock::duration::zero(), std::chrono::hours(1));
    const auto outcome =
        co_await awaitWithTimeout<void>(services_.timer, left, {}, std::move(work));
    if (outcome.isFinished()) co_return outcome.error();
    if (outcome.isTimedOut()) {
        Recorder::log().notice("Session %{public}s: %{public}s finishes after the sleep is allowed", {services_.archive->id(), label});
    }
    co_return nullptr;
}

Task<void> RecorderStatusKeeper::updateStatus(StatusWriter::Change change) {
    // The closure owns the writer pointer and the change, since the write may still be running
    // after this coroutine has returned at the sleep deadline.
    auto status = status_;
    Task<void> writing = offload([status, change = std::move(change)](std::stop_token) { status->update(change); });
    const auto error = co_await beforeSleepDeadline("a status.json write", std::move(writing));
    if (error) Recorder::log().error("Session %{public}s: cannot write status.json: %{public}s", {services_.archive->id(), errorDescription(error)});
}

Task<void> RecorderStatusKeeper::updateStatusInPlace(StatusWriter::Change change) {
    if (services_.power->sleepDeadline()) {
        co_await updateStatus(std::move(change));
        co_return;
    }
    try {
        status_->update(change);
    } catch (...) {
        // Cancellation has to reach the caller; other errors cost only this one write.
        if (isCancellation(std::current_exception())) throw;
        Recorder::log().error("Session %{public}s: cannot write status.json: %{public}s",
                    {services_.archive->id(), errorDescription(std::current_exception())});
    }
}

Task<void> RecorderStatusKeeper::setPhase(RecorderPhase phase) {
    // Noted before the write is awaited, and kept if the write fails, as updateStatus only logs
    // the error.
    lastStatusPhase_ = phase;
    auto change = [phase](RecorderStatus& status) { status.phase = phase; };
    co_await updateStatus(change);
}

Task<void> RecorderStatusKeeper::recordEvent(std::string kind, std::map<std::string, std::string> details) {
    auto archive = services_.archive;
    // `kind` is copied, not moved, because the label and the log line below still need it.
    Task<void> journaling = offload([archive, kind, details = std::move(details)](std::stop_token) {
        archive->recordEvent(kind, details);
    });
    const auto error = co_await beforeSleepDeadline("the " + kind + " event", std::move(journaling));
    if (error) {
        Recorder::log().error("Session %{public}s: cannot journal %{public}s: %{public}s", {services_.archive->id(), kind, errorDescription(error)});
    }
}

Task<void> RecorderStatusKeeper::warn(RecorderWarning given) {
    const auto shown = services_.shownForm(std::move(given));
    if (!shown) {
        // With nothing left to show, an earlier stall entry is taken out of the status as well.
        co_await clearWarning(RecorderWarningCode::trackStalled);
        co_return;
    }
    const RecorderWarning warning = *shown;
    // Insertion succeeds only when the code is not in the set, so repeating a warning updates its
    // text in the status without another message to the user. Once the code has been cleared or
    // forgotten, the next warning is reported again.
    if (shownWarnings_.insert(warning.code).second) services_.reporter.message(warning.message);
    const Date since = services_.now();
    auto change = [warning, since](RecorderStatus& status) {
        const auto shown = std::find_if(status.warnings.begin(), status.warnings.end(),
                                        [&](const RecorderWarning& entry) { return entry.code == warning.code; });
        if (shown != status.warnings.end()) {
            // Only the text changes; the entry keeps the `since` of its first appearance.
            shown->message = warning.message;
        } else {
            status.warnings.push_back(RecorderWarning{warning.code, warning.message, since});
        }
    };
    co_await updateStatus(change);
}

Task<void> RecorderStatusKeeper::clearWarning(RecorderWarningCode code) {
    // Takes the code out of the shown set too, so that a later return of the same warning is
    // reported as new.
    shownWarnings_.erase(code);
    auto change = [code](RecorderStatus& status) {
        std::erase_if(status.warnings, [&](const RecorderWarning& entry) { return entry.code == code; });
    };
    co_await updateStatus(change);
}

Task<void> RecorderStatusKeeper::acknowledge(ControlAck ack, std::optional<RecorderPhase> phase, std::optional<std::int64_t> markers) {
    // Requests the recording sent itself leave no trace here, neither in the journal nor in the
    // status.
    if (internalRequests_.contains(ack.id)) co_return;
    std::map<std::string, std::string> details{{"id"s, ack.id},
                                               {"command"s, std::string(rawValue(ack.command))},
                                               {"result"s, std::string(rawValue(ack.result))}};
    if (ack.message) details["message"] = *ack.message;
    // Once the archive is closed the event is left out, but the answer still goes into the status.
    if (services_.archiveOpen()) co_await recordEvent(MeetingEventKind::controlHandled, std::move(details));
    if (phase) lastStatusPhase_ = *phase;
    auto change = [ack, phase, markers](RecorderStatus& status) {
        if (phase) status.phase = *phase;
        if (markers) status.markers = *markers;
        // Makes room before the append by keeping the newest 31 answers, so the list ends at 32.
        // With 32 entries the oldest one goes; with 40 the oldest nine go.
        if (status.handledRequests.size() >= RecorderStatusKeeperDetail::answersKept) {
            status.handledRequests.erase(status.handledRequests.begin(),
                                         status.handledRequests.end() - static_cast<std::ptrdiff_t>(RecorderStatusKeeperDetail::answersKept - 1));
        }
        status.handledRequests.push_back(ack);
    };
    co_await updateStatus(change);
}

// Leaves status.json untouched: a refused request is only logged and, while the archive is open,
// journaled with its file.
Task<void> RecorderStatusKeeper::rejected(std::string file, std::string reason) {
    Recorder::log().notice("Session %{public}s: rejected a control request: %{public}s", {services_.archive->id(), reason});
    if (services_.archiveOpen()) {

        std::map<std::string, std::string> journaled{{"file"s, file}, {"reason"s, reason}};

        co_await recordEvent(MeetingEventKind::controlRejected, std::move(journaled));

    }
}

// Uses an inbox of its own for one poll of the folder. Phase and markers are passed as none, so
// the answers leave both as the status has them.
Task<void> RecorderStatusKeeper::answerStoppedRequests() {
    ControlInbox inbox(services_.archive->directory(), services_.archive->id(), services_.archive->env());
    for (auto& item : inbox.poll()) {
        if (const auto* refused = std::get_if<ControlInbox::Rejected>(&item)) {
            co_await rejected(refused->file, refused->reason);
            continue;
        }
        const auto& request = std::get<ControlRequest>(item);
        ControlAck ack;
        ack.id = request.id;
        ack.command = request.command;
        ack.result = ControlResult::ignored;
        ack.message = "The recorder is already stopping.";
        ack.handledAt = services_.now();
        co_await acknowledge(ack, std::nullopt, std::nullopt);
    }
}

}  // namespace auren
