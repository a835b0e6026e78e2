/*
 * Keeps the session's status, its warnings and its event journal up to date while recording and
 * stopping. Each change is a small function applied to the status through updateStatus or
 * updateStatusInPlace; events go to the archive through recordEvent. All of these waits go through
 * beforeSleepDeadline when a sleep is pending, so that a slow disk does not hold up the system.
 * The periodic refresh first settles the warnings, then gathers the values and writes them
 * together. Failed writes are logged and do not stop the recording.
 */
#include <algorithm>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Control/ControlInbox.hpp"
#include "AurenMeeting/Recorder/RecorderWarningPolicy.hpp"
#include "AurenMeeting/Recording/Recorder.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

namespace {

// Bounds the answers kept in the status, so that it does not grow with the number of requests.
constexpr std::size_t answersKept = 32;

}  // namespace

// Awaits the work and hands its error back as a value, null meaning none, so that callers can log
// it without a try block. With no sleep pending it waits as long as the work takes; with one
// pending it waits no longer than the deadline.
Task<std::exception_ptr> Recorder::beforeSleepDeadline(std::string label, Task<void> work) {
    const auto sleepDeadline = power_.sleepDeadline();
    if (!sleepDeadline) {
        try {
            co_await std::move(work);
        } catch (...) {
            co_return std::current_exception();
        }
        co_return nullptr;
    }
    auto left = *sleepDeadline - dependencies_.timer->now();
    // A deadline already passed gives zero instead of a negative wait, and one far away is cut to
    // an hour: 90 minutes left become 60, minus 2 seconds become 0.
    left = std::clamp<BootClock::duration>(left, BootClock::duration::zero(), std::chrono::hours(1));
    const auto outcome =
        co_await awaitWithTimeout<void>(dependencies_.timer, left, true, nullptr, nullptr, std::move(work));
    if (outcome.isFinished()) co_return outcome.error();
    // Running out of time is not an error: the caller gets null and goes on.
    if (outcome.isTimedOut()) {
        log().notice("Session %{public}s: %{public}s finishes after the sleep is allowed", {archive_->id(), label});
    }
    co_return nullptr;
}

Task<void> Recorder::updateStatus(StatusWriter::Change change) {
    // The offloaded write gets its own copy of the pointer and the change, because it may still be
    // running after this coroutine has stopped waiting for it.
    auto status = status_;
    Task<void> writing = offload([status, change = std::move(change)](std::stop_token) { status->update(change); });
    const auto error = co_await beforeSleepDeadline("a status.json write", std::move(writing));
    if (error) log().error("Session %{public}s: cannot write status.json: %{public}s", {archive_->id(), errorDescription(error)});
}

// Without a pending sleep the change is applied directly on the calling thread, with no trip
// through the worker pool. With one pending that could block past the deadline, so the bounded
// updateStatus is used instead.
Task<void> Recorder::updateStatusInPlace(StatusWriter::Change change) {
    if (power_.sleepDeadline()) {
        co_await updateStatus(std::move(change));
        co_return;
    }
    try {
        status_->update(change);
    } catch (...) {
        // Cancellation is passed on to the caller; other failures only cost this one update and
        // are logged.
        if (isCancellation(std::current_exception())) throw;
        log().error("Session %{public}s: cannot write status.json: %{public}s",
                    {archive_->id(), errorDescription(std::current_exception())});
    }
}

Task<void> Recorder::setPhase(RecorderPhase phase) {
    // Recorded before the write is awaited, so code that runs meanwhile already sees the new
    // phase.
    lastStatusPhase_ = phase;
    auto change = [phase](RecorderStatus& status) { status.phase = phase; };
    co_await updateStatus(change);
}

Task<void> Recorder::recordEvent(std::string kind, std::map<std::string, std::string> details) {
    // As with the status, the journal write holds the archive itself, since it may finish after
    // the wait for it has ended.
    auto archive = archive_;
    Task<void> journaling = offload([archive, kind, details = std::move(details)](std::stop_token) {
        archive->recordEvent(kind, details);
    });
    const auto error = co_await beforeSleepDeadline("the " + kind + " event", std::move(journaling));
    if (error) {
        log().error("Session %{public}s: cannot journal %{public}s: %{public}s", {archive_->id(), kind, errorDescription(error)});
    }
}

Task<void> Recorder::warn(RecorderWarning given) {
    // The policy decides the form to show from the current stalls and the state of the system
    // audio, so the text can differ from the warning passed in.
    const auto& watchdog = machine_.watchdog();
    const auto shown = RecorderWarningPolicy::shownForm(std::move(given), systemAudioUnavailable(),
                                                        watchdog.stalledTracks(), watchdog.stallSeconds());
    // With no form left to show, a stall warning that is already in the status is taken out
    // instead.
    if (!shown) {
        co_await clearWarning(RecorderWarningCode::trackStalled);
        co_return;
    }
    const RecorderWarning warning = *shown;
    // The reporter gets the message only when the code is new to the set; later warnings with that
    // code change the status alone, until clearWarning forgets it.
    if (shownWarnings_.insert(warning.code).second) dependencies_.reporter.message(warning.message);
    const Date since = now();
    auto change = [warning, since](RecorderStatus& status) {
        const auto shown = std::find_if(status.warnings.begin(), status.warnings.end(),
                                        [&](const RecorderWarning& entry) { return entry.code == warning.code; });
        if (shown != status.warnings.end()) {
            // A warning already listed keeps its first time and gets only the new text, so there
            // is one entry for the code. Warned at 10:00 and again at 10:05, it still says 10:00.
            shown->message = warning.message;
        } else {
            status.warnings.push_back(RecorderWarning{warning.code, warning.message, since});
        }
    };
    co_await updateStatus(change);
}

Task<void> Recorder::clearWarning(RecorderWarningCode code) {
    // Forgetting the code lets the next warning of this kind reach the reporter again.
    shownWarnings_.erase(code);
    auto change = [code](RecorderStatus& status) {
        std::erase_if(status.warnings, [&](const RecorderWarning& entry) { return entry.code == code; });
    };
    co_await updateStatus(change);
}

Task<void> Recorder::acknowledge(ControlAck ack, std::optional<RecorderPhase> phase, std::optional<std::int64_t> markers) {
    // Requests the recorder made itself have no outside sender waiting for an answer, so they are
    // neither journaled nor listed.
    if (internalRequests_.contains(ack.id)) co_return;
    std::map<std::string, std::string> details{{"id"s, ack.id},
                                               {"command"s, std::string(rawValue(ack.command))},
                                               {"result"s, std::string(rawValue(ack.result))}};
    if (ack.message) details["message"] = *ack.message;
    // After the archive is finished no event is added; the answer then appears in the status
    // alone.
    if (archiveOpen_) co_await recordEvent(MeetingEventKind::controlHandled, std::move(details));
    if (phase) lastStatusPhase_ = *phase;
    auto change = [ack, phase, markers](RecorderStatus& status) {
        if (phase) status.phase = *phase;
        if (markers) status.markers = *markers;
        // Room is made before the new answer is added. With 32 entries the oldest one goes, 31
        // stay and the new one makes 32; a longer list is cut to the newest 31 first.
        if (status.handledRequests.size() >= answersKept) {
            status.handledRequests.erase(status.handledRequests.begin(),
                                         status.handledRequests.end() - static_cast<std::ptrdiff_t>(answersKept - 1));
        }
        status.handledRequests.push_back(ack);
    };
    co_await updateStatus(change);
}

Task<void> Recorder::rejected(std::string file, std::string reason) {
    log().notice("Session %{public}s: rejected a control request: %{public}s", {archive_->id(), reason});
    if (archiveOpen_) {

        Details journaled{{"file"s, file}, {"reason"s, reason}};

        co_await recordEvent(MeetingEventKind::controlRejected, std::move(journaled));

    }
}

// Answers what is still in the inbox while the recorder stops. Refused items are journaled as
// rejected, and valid requests, whatever their command, are marked ignored. No phase or marker
// count is passed, so those fields of the status stay as they are.
Task<void> Recorder::answerStoppedRequests() {
    ControlInbox inbox(archive_->directory(), archive_->id());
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
        ack.handledAt = now();
        co_await acknowledge(ack, std::nullopt, std::nullopt);
    }
}

// Builds one entry for each name in tracks_, in that order, including tracks that have no monitor
// data or no live transcription. The lookups by name leave the defaults in place when nothing is
// found.
std::vector<TrackStatus> Recorder::trackStatuses(const std::map<std::string, EpochMonitor::TrackInfo>& info,
                                                 const std::map<std::string, double>& backlog,
                                                 const std::set<std::string>& stalled) const {
    const bool systemUnavailable = systemAudioUnavailable();
    std::vector<TrackStatus> result;
    for (const auto& name : tracks_) {
        TrackStatus entry;
        entry.track = name;
        const auto track = live_.find(name);
        if (options_.recordOnly) {
            entry.transcription = TranscriptionState::off;
        } else if (track != live_.end()) {
            entry.transcription = track->second->transcription() == TranscriptionState::behind
                                      ? TranscriptionState::behind
                                      : TranscriptionState::live;
            entry.lastFinalizedSeconds = track->second->lastFinalized();
        } else {
            // Speech recognition is wanted but this track has no live transcriber, so its text is
            // reported as behind.
            entry.transcription = TranscriptionState::behind;
        }
        if (const auto found = info.find(name); found != info.end()) {
            entry.lastFrameSeconds = found->second.lastFrameEnd;
            entry.sampleRate = found->second.sampleRate;
            entry.channels = found->second.channels;
        }
        // The system track also counts as stalled when its audio is unavailable, even if the
        // watchdog does not list it.
        entry.stalled = stalled.contains(name) || (name == TrackName::system && systemUnavailable);
        const auto queued = backlog.find(name);
        entry.backlogSeconds = queued == backlog.end() ? 0.0 : queued->second;
        result.push_back(std::move(entry));
    }
    return result;
}

// Gives the one line about screen capture for the status, or nothing when the session has no
// screen capture. The record is read on a worker because it comes from the session folder.
Task<std::optional<std::string>> Recorder::screenSnapshotText(RecorderPhase phase) {
    if (!options_.screen) co_return std::nullopt;
    const auto session = archive_->directory();
    const auto id = archive_->id();
    Task<std::optional<ScreenContextRecord>> reading = offload([session, id](std::stop_token) {
        try {
            return ScreenContextStore::read(session, id);
        } catch (...) {
            // Dropped on purpose: an unreadable record counts as none for this line of the status, and the next
            // refresh, a second later, reads it again; logging it would repeat once a second.
            return std::optional<ScreenContextRecord>();
        }
    });
    const auto record = co_await std::move(reading);
    const std::size_t count = record ? record->frames.size() : 0;
    // A recorded failure outranks the phase, so the line does not claim a running capture after it
    // has stopped.
    if (record && record->failure) {
        if (*record->failure == "storageLimit") co_return std::string("Screen capture stopped: storage limit");
        co_return std::string("Screen capture unavailable; audio continues");
    }
    if (phase == RecorderPhase::recording) {
        // Until the record has a capture id the capture counts as starting, even while recording.
        if (record && record->captureID) {
            co_return "Capturing screen \u00B7 " + std::to_string(count) + " saved \u00B7 OCR after stop";
        }
        co_return "Screen capture starting \u00B7 " + std::to_string(count) + " saved";
    }
    co_return std::string("Screen capture paused");
}

Recorder::FreeBytes Recorder::measureFreeBytes() const {
    try {
        return dependencies_.freeSpace->availableBytes(archive_->directory());
    } catch (...) {
        // Dropped on purpose: free space that cannot be measured is left out of the tick and the status, so the
        // disk rules wait for the next measurement instead of stopping on a guess; this runs once a second.
        return std::nullopt;
    }
}

// The caller may pass a measurement it has already made, so that its own decisions and the status
// rest on the same number.
Task<void> Recorder::refreshStatus(std::optional<FreeBytes> measured) {
    co_await warnAboutSystemAudio();
    co_await warnAboutDroppedAudio();
    co_await warnIfTranscriptionBehind();
    // The values, read after the writes above.
    const RecorderPhase phase = machine_.phase();
    lastStatusPhase_ = phase;
    const double elapsed = clock_->now();
    const auto info = monitor_->trackInfo();
    const auto backlog = pump_->backlogSeconds();
    const std::int64_t bytes = writer_->bytesWritten();
    // There are two levels of optional here: an absent argument means measure now, while a present
    // but empty one means that measuring failed, and it is not tried again.
    const FreeBytes freeBytes = measured ? *measured : measureFreeBytes();
    const std::int64_t markers = machine_.markers();
    const auto stalledList = machine_.watchdog().stalledTracks();
    const std::set<std::string> stalled(stalledList.begin(), stalledList.end());
    const auto tracks = trackStatuses(info, backlog, stalled);
    const std::optional<std::string> lastPhrase = newestPhrase();
    double recorded = 0;
    // The longest track counts, not the sum: tracks of 60 s and 58 s give 60 s.
    for (const auto& [name, entry] : info) recorded = std::max(recorded, entry.seconds);
    const auto screen = co_await screenSnapshotText(phase);
    // One write.
    auto change = [=](RecorderStatus& status) {
        status.phase = phase;
        status.elapsedSeconds = elapsed;
        status.recordedSeconds = recorded;
        status.bytesWritten = bytes;
        status.freeBytes = freeBytes;
        status.tracks = tracks;
        status.lastPhrase = lastPhrase;
        status.markers = markers;
        status.screenSnapshotStatus = screen;
    };
    co_await updateStatusInPlace(change);
}

Task<void> Recorder::warnAboutSystemAudio() {
    const auto systemAudio = RecorderWarningPolicy::systemAudio(systemAudioUnavailable(), shownWarnings_);
    // The three answers of the policy are checked one by one, as a single refresh may call for
    // more than one of them.
    if (systemAudio.restateStall) {
        RecorderWarning stall = RecorderWarningPolicy::stallWarning(machine_.watchdog().stalledTracks(),
                                                                    machine_.watchdog().stallSeconds());
        co_await warn(std::move(stall));
    }
    if (systemAudio.announceWaiting) {
        {
            Details journaled{{"track"s, std::string(TrackName::system)}, {"at"s, NumberText::describe(clock_->now())}};
            co_await recordEvent(MeetingEventKind::captureWaiting, std::move(journaled));
        }
        RecorderWarning waiting = RecorderWarningPolicy::systemAudioWarning();
        co_await warn(std::move(waiting));
    }
    if (systemAudio.announceBack) {
        // Taken out of the set before the first wait, so that the return is announced once and a
        // new outage can be announced again.
        shownWarnings_.erase(RecorderWarningPolicy::systemAudioUnavailable);
        {
            Details journaled{{"track"s, std::string(TrackName::system)}, {"at"s, NumberText::describe(clock_->now())}};
            co_await recordEvent(MeetingEventKind::captureRestarted, std::move(journaled));
        }
        auto change = [](RecorderStatus& status) {
            std::erase_if(status.warnings, [](const RecorderWarning& entry) {
                return entry.code == RecorderWarningPolicy::systemAudioUnavailable;
            });
        };
        co_await updateStatus(change);
    }
}

Task<void> Recorder::warnAboutDroppedAudio() {
    const std::int64_t drops = capture_ ? capture_->droppedBuffers() : 0;
    // The counter of the capture is a running total, so the last value is kept for comparison: 3
    // before and 5 now are passed on as 5 and 3. Without a capture the total is 0, which also
    // becomes the base for the next one.
    const std::int64_t previousDrops = std::exchange(lastCaptureDrops_, drops);
    if (!RecorderWarningPolicy::audioDropped(monitor_->takeDropped(), drops, previousDrops)) co_return;
    RecorderWarning warning = RecorderWarningPolicy::audioDroppedWarning();
    co_await warn(std::move(warning));
}

Task<void> Recorder::warnIfTranscriptionBehind() {
    const bool behind = std::any_of(live_.begin(), live_.end(), [](const auto& entry) {
        return entry.second->transcription() == TranscriptionState::behind;
    });
    // The shown warnings go to the policy too, so it can tell a new lag from one already
    // announced.
    if (!RecorderWarningPolicy::transcriptionBehind(behind, shownWarnings_)) co_return;
    RecorderWarning warning = RecorderWarningPolicy::transcriptionBehindWarning();
    co_await warn(std::move(warning));
}

std::optional<std::string> Recorder::newestPhrase() const {
    // The live track whose last phrase is latest; the first in track order wins ties.
    const LiveTrack* newest = nullptr;
    double latest = -1;
    for (const auto& name : tracks_) {
        const auto track = live_.find(name);
        if (track == live_.end()) continue;
        // A track without finalized text counts as -1, below any real time. The strict comparison
        // keeps the earlier track on a tie: with two tracks at 12.0 s the first one stays. If none
        // has finalized text, the first live track is used.
        const double finalized = track->second->lastFinalized().value_or(-1);
        if (!newest || finalized > latest) {
            newest = track->second.get();
            latest = finalized;
        }
    }
    if (!newest) return std::nullopt;
    return newest->lastPhrase();
}

}  // namespace auren
