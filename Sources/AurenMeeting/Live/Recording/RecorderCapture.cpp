/*
 * Holds the ways a recording's capture is wound down: draining the chunk writer, cancelling the
 * live tracks, and ending a run that got no audio or was cancelled. The two endings share an
 * order: live tracks cancelled, archive finished, exit record written, then an exception thrown to
 * the caller. Blocking work is offloaded to worker threads and awaited, so the recorder's executor
 * stays free.
 */
#include <stop_token>
#include <utility>

#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Recording/EpochFrameConsumer.hpp"
#include "AurenMeeting/Live/Recording/EpochPlanning.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

Task<std::vector<std::exception_ptr>> Recorder::drainWriter() {
    std::vector<std::exception_ptr> errors;
    // The pump is finished before its runner is awaited, as the runner goes on until then. Errors
    // are collected instead of thrown, so a failed pump does not keep the writer from closing its
    // chunks.
    shared_.pump->finish();
    if (writerTask_) {
        const TaskHandle<void> task = *writerTask_;
        Task<void> draining = offload([task](std::stop_token) { task.get(); });
        try {
            co_await std::move(draining);
        } catch (...) {
            errors.push_back(std::current_exception());
        }
    }
    auto writer = shared_.writer;
    Task<void> closing = offload([writer](std::stop_token) { writer->finish(); });
    try {
        co_await std::move(closing);
    } catch (...) {
        errors.push_back(std::current_exception());
    }
    co_return errors;
}

Task<void> Recorder::cancelLiveTracks() {
    // The loop suspends inside the map, so the entry being visited must not be erased until its
    // cancel has ended.
    for (auto& [name, track] : shared_.live) {
        Task<void> cancelling = offload([track](std::stop_token) { track->cancel(); });
        co_await std::move(cancelling);
    }
}

Task<void> Recorder::failStart() {
    co_await cancelLiveTracks();
    std::string text = "Audio capture stopped before any audio arrived.";
    try {
        const auto journal = SessionArchive::readEvents(shared_.archive->directory(), shared_.archive->env());
        // Searched from the end, so the newest failure counts: after errors "A" and "B" the text
        // is "B". If that event has no error detail, the default text stays and older events are
        // not consulted.
        for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
            if (event->kind != MeetingEventKind::startFailed) continue;
            if (const auto error = event->details.find("error"); error != event->details.end()) text = error->second;
            break;
        }
    } catch (...) {
        // A journal that cannot be read leaves the default text.
    }
    co_await exitStartFailed(text);
    log().error("Session %{public}s: capture ended before any audio", {shared_.archive->id()});
    // This coroutine has no normal return; a caller that awaits it gets this error.
    throw AurenError::incomplete("Audio capture did not start: " + text);
}

Task<void> Recorder::finishCancelled(std::string status) {
    co_await cancelLiveTracks();
    try {
        auto journal = [](SessionArchive& archive) {
            archive.recordEvent(MeetingEventKind::captureStopped, {{"cancelled"s, "true"s}});
        };
        // Journalled while the archive is still open, before `finishArchive`. A failure here is
        // only logged, so the archive is still finished and the exit record written.
        co_await onArchive(journal);
    } catch (...) {
        log().error("Session %{public}s: cannot journal the cancelled capture: %{private}s",
                    {shared_.archive->id(), errorDescription(std::current_exception())});
    }
    co_await finishArchive(status);
    RecorderExit exit;
    exit.archiveStatus = status;
    // The machine may hold no stop reason at this point; the cancel then counts as requested.
    exit.reason = shared_.machine.stopReason().value_or(StopReason::requested);
    exit.message = "Cancelled.";
    co_await exitSequence().exitStatus(exit);
    log().notice("Session %{public}s cancelled; archive finished as %{public}s", {shared_.archive->id(), status});
    throw CancellationError();
}

}  // namespace auren
