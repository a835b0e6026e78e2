/*
 * Gathers the once-a-second picture of a recording and writes it to status.json. A refresh first
 * raises or withdraws warnings about system audio, dropped buffers and lagging transcription, each
 * of which may write on its own, and then collects phase, times, sizes, tracks and newest phrase
 * for one combined write. The RecorderWarningPolicy functions decide from the current state, and
 * mostly from the warnings already shown, whether something is due; the status keeper does the
 * telling. Missing measurements are left empty or given a default and do not stop the refresh.
 */
#include <algorithm>
#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimeouts.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recorder/RecorderWarningPolicy.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

// Gives one entry per recorded track, in track order, even for a track that has delivered nothing
// yet; such an entry keeps the defaults of its frame fields.
std::vector<TrackStatus> Recorder::trackStatuses(const std::map<std::string, EpochMonitor::TrackInfo>& info,
                                                 const std::map<std::string, double>& backlog,
                                                 const std::set<std::string>& stalled) const {
    const bool systemUnavailable = shared_.systemAudioUnavailable();
    std::vector<TrackStatus> result;
    for (const auto& name : shared_.tracks) {
        TrackStatus entry;
        entry.track = name;
        const auto track = shared_.live.find(name);
        if (shared_.options.recordOnly) {
            entry.transcription = TranscriptionState::off;
        } else if (track != shared_.live.end()) {
            // Any state other than behind is shown as live, so the status does not expose a live
            // track's other states.
            entry.transcription = track->second->transcription() == TranscriptionState::behind
                                      ? TranscriptionState::behind
                                      : TranscriptionState::live;
            entry.lastFinalizedSeconds = track->second->lastFinalized();
        } else {
            // Transcription is wanted but the track has no live transcriber at present, which is
            // shown as behind.
            entry.transcription = TranscriptionState::behind;
        }
        if (const auto found = info.find(name); found != info.end()) {
            entry.lastFrameSeconds = found->second.lastFrameEnd;
            entry.sampleRate = found->second.sampleRate;
            entry.channels = found->second.channels;
        }
        // An unavailable system track counts as stalled even when the watchdog does not list it.
        entry.stalled = stalled.contains(name) || (name == TrackName::system && systemUnavailable);
        const auto queued = backlog.find(name);
        entry.backlogSeconds = queued == backlog.end() ? 0.0 : queued->second;
        result.push_back(std::move(entry));
    }
    return result;
}

// Reads the screen record on a worker thread and turns it into one line of text; none when screen
// capture was not asked for.
Task<std::optional<std::string>> Recorder::screenSnapshotText(RecorderPhase phase) {
    if (!shared_.options.screen) co_return std::nullopt;
    const auto session = shared_.archive->directory();
    const auto id = shared_.archive->id();
    Task<std::optional<ScreenContextRecord>> reading = offload([session, id, &env = shared_.archive->env()](std::stop_token) {
        try {
            return ScreenContextStore::read(session, id, env);
        } catch (...) {
            // Dropped on purpose: an unreadable record counts as none for this line of the status, and the next
            // refresh, a second later, reads it again; logging it would repeat once a second.
            return std::optional<ScreenContextRecord>();
        }
    });
    const auto record = co_await std::move(reading);
    const std::size_t count = record ? record->frames.size() : 0;
    // Checked before the phase, so a failure stays visible while the recording is paused too.
    if (record && record->failure) {
        if (*record->failure == "storageLimit") co_return std::string("Screen capture stopped: storage limit");
        co_return std::string("Screen capture unavailable; audio continues");
    }
    if (phase == RecorderPhase::recording) {
        // A capture ID marks the capture as running: with 12 frames the line says 12 saved and OCR
        // after stop. Without an ID, or without a record, it is still starting.
        if (record && record->captureID) {
            co_return "Capturing screen \u00B7 " + std::to_string(count) + " saved \u00B7 OCR after stop";
        }
        co_return "Screen capture starting \u00B7 " + std::to_string(count) + " saved";
    }
    co_return std::string("Screen capture paused");
}

Recorder::FreeBytes Recorder::measureFreeBytes() const {
    try {
        return shared_.dependencies.freeSpace->availableBytes(shared_.archive->directory());
    } catch (...) {
        // Dropped on purpose: free space that cannot be measured is left out of the tick and the status, so the
        // disk rules wait for the next measurement instead of stopping on a guess; this runs once a second.
        return std::nullopt;
    }
}

// `measured` has two levels: an outer none means the caller took no measurement, while an inner
// none means it tried and failed. The warnings come first because awaiting them can suspend this
// coroutine, and values read earlier could be out of date by the time they are written.
Task<void> Recorder::refreshStatus(std::optional<FreeBytes> measured) {
    co_await warnAboutSystemAudio();
    co_await warnAboutDroppedAudio();
    co_await warnIfTranscriptionBehind();
    // The values, read after the writes above.
    const RecorderPhase phase = shared_.machine.phase();
    shared_.statusKeeper.noteStatusPhase(phase);
    const double elapsed = shared_.clock->now();
    const auto info = shared_.monitor->trackInfo();
    const auto backlog = shared_.pump->backlogSeconds();
    const std::int64_t bytes = shared_.writer->bytesWritten();
    // A failed measurement by the caller is taken as it is and not repeated here.
    const FreeBytes freeBytes = measured ? *measured : measureFreeBytes();
    const std::int64_t markers = shared_.machine.markers();
    const auto stalledList = shared_.machine.watchdog().stalledTracks();
    const std::set<std::string> stalled(stalledList.begin(), stalledList.end());
    const auto tracks = trackStatuses(info, backlog, stalled);
    const std::optional<std::string> lastPhrase = newestPhrase();
    double recorded = 0;
    // The longest track counts, not the sum: 61.5 s of microphone and 60 s of system audio give
    // 61.5.
    for (const auto& [name, entry] : info) recorded = std::max(recorded, entry.seconds);
    // This can suspend as well; the values above are already copied, so they still belong together
    // when written.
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
    co_await shared_.statusKeeper.updateStatusInPlace(change);
}

// Compares the system track's availability with the warnings shown and acts on the change. The
// event is journaled before the status is touched, both when the track goes missing and when it
// returns.
Task<void> Recorder::warnAboutSystemAudio() {
    const auto systemAudio =
        RecorderWarningPolicy::systemAudio(shared_.systemAudioUnavailable(), shared_.statusKeeper.shownWarnings());
    // The stall text is built afresh from the watchdog's current list, and warn() then puts it
    // into the form that applies now.
    if (systemAudio.restateStall) {
        RecorderWarning stall = RecorderWarningPolicy::stallWarning(shared_.machine.watchdog().stalledTracks(),
                                                                    shared_.machine.watchdog().stallSeconds());
        co_await shared_.statusKeeper.warn(std::move(stall));
    }
    if (systemAudio.announceWaiting) {
        {
            Details journaled{{"track"s, std::string(TrackName::system)},
                              {"at"s, NumberText::describe(shared_.clock->now())}};
            co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureWaiting, std::move(journaled));
        }
        RecorderWarning waiting = RecorderWarningPolicy::systemAudioWarning();
        co_await shared_.statusKeeper.warn(std::move(waiting));
    }
    if (systemAudio.announceBack) {
        // Leaves the shown set before the first wait below; the entry in status.json goes only
        // after the event has been journaled.
        shared_.statusKeeper.forgetWarning(RecorderWarningPolicy::systemAudioUnavailable);
        {
            Details journaled{{"track"s, std::string(TrackName::system)},
                              {"at"s, NumberText::describe(shared_.clock->now())}};
            co_await shared_.statusKeeper.recordEvent(MeetingEventKind::captureRestarted, std::move(journaled));
        }
        auto change = [](RecorderStatus& status) {
            std::erase_if(status.warnings, [](const RecorderWarning& entry) {
                return entry.code == RecorderWarningPolicy::systemAudioUnavailable;
            });
        };
        co_await shared_.statusKeeper.updateStatus(change);
    }
}

Task<void> Recorder::warnAboutDroppedAudio() {
    // Without a capture the count is 0, which also becomes the base for the next comparison.
    const std::int64_t drops = shared_.capture ? shared_.capture->droppedBuffers() : 0;
    // Stored before the policy is asked, so the base moves on whether or not a warning follows. If
    // the last count was 3 and the capture now reports 5, the policy gets 5 and 3, and at the next
    // refresh 5 is the previous count.
    const std::int64_t previousDrops = std::exchange(shared_.lastCaptureDrops, drops);
    if (!RecorderWarningPolicy::audioDropped(shared_.monitor->takeDropped(), drops, previousDrops)) co_return;
    RecorderWarning warning = RecorderWarningPolicy::audioDroppedWarning();
    co_await shared_.statusKeeper.warn(std::move(warning));
}

Task<void> Recorder::warnIfTranscriptionBehind() {
    // Looks only at tracks that have a live transcriber. One without it is shown as behind in its
    // track status but does not raise this warning, and an empty map counts as not behind.
    const bool behind = std::any_of(shared_.live.begin(), shared_.live.end(), [](const auto& entry) {
        return entry.second->transcription() == TranscriptionState::behind;
    });
    if (!RecorderWarningPolicy::transcriptionBehind(behind, shared_.statusKeeper.shownWarnings())) co_return;
    RecorderWarning warning = RecorderWarningPolicy::transcriptionBehindWarning();
    co_await shared_.statusKeeper.warn(std::move(warning));
}

std::optional<std::string> Recorder::newestPhrase() const {
    // The live track whose last phrase is latest; the first in track order wins ties.
    const LiveTrack* newest = nullptr;
    // Stands below any real time, as does the -1 used for a track that has finalized nothing.
    double latest = -1;
    for (const auto& name : shared_.tracks) {
        const auto track = shared_.live.find(name);
        if (track == shared_.live.end()) continue;
        const double finalized = track->second->lastFinalized().value_or(-1);
        // The first live track is taken whatever its time, and a later one must be strictly newer.
        // With both at 12.0 s the first stays; if the first has none and the second is at 3.0 s,
        // the second wins.
        if (!newest || finalized > latest) {
            newest = track->second.get();
            latest = finalized;
        }
    }
    if (!newest) return std::nullopt;
    return newest->lastPhrase();
}

}  // namespace auren
