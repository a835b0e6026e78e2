// The echo check of a post-processing run, the voice sample sync that follows
// it on every path, and the forget guard speaker labelling asks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/ForgetJournal.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"

namespace auren {

namespace {

// The one report of the echo check, at `fraction`.
PostProcessingProgress echoCheckReport(double fraction) {
    return PostProcessingProgress{PostProcessingStage::echo, std::string("mic"), fraction,
                                  "Finding microphone echo…"};
}

// Whether a render of `seconds` fits in `freeBytes`, keeping the spare bytes
// free: 32,000 bytes a second of 16 kHz 16-bit mono.
bool echoCheckRenderFits(double seconds, std::int64_t freeBytes) {
    if (!std::isfinite(seconds) || seconds < 0) return false;
    return seconds * 32000 + EchoAnalysisStage::spareDiskBytes <= static_cast<double>(freeBytes);
}

// Refuses a render of `track` that the free space of derived/ cannot hold;
// a free space that cannot be measured lets it go on.
void echoCheckRequireRoom(const FreeSpaceProvider& freeSpace, const std::filesystem::path& session,
                          const SessionManifest& manifest, const std::string& track) {
    const double seconds = TrackRenderer::renderedSeconds(manifest, track, EchoAnalysisStage::renderGapSeconds,
                                                          EchoAnalysisStage::renderKeptSilence);
    std::optional<std::int64_t> available;
    try {
        available = freeSpace.availableBytes(session / "derived");
    } catch (...) {
        return;
    }
    if (!echoCheckRenderFits(seconds, *available)) {
        throw AurenError::unavailable("Not enough disk space to prepare the audio for the echo check.");
    }
}

struct EchoCheckWork {
    const std::shared_ptr<const FreeSpaceProvider>& freeSpace;
    ProcessingJournal& journal;
    const std::filesystem::path& session;
    const SessionManifest& manifest;
    const std::stop_token& stop;
    const SystemEnv& env;
    const std::shared_ptr<const EchoDelayWindowCache>& windows;

    // Tells the check from the chunks when `renders` lacks an echo track and
    // the chunks leave no doubt; else renders the echo tracks `renders` lacks
    // (the first render of a track wins) and analyses them. Answers the
    // analysis's sentence; throws what a step throws.
    std::string analyse(const std::vector<RenderedTrack>& renders) const {
        std::map<std::string, RenderedTrack> byTrack;
        for (const RenderedTrack& render : renders) byTrack.emplace(render.track, render);
        // A track to render first: most calls without echo are told from the
        // delay search's few windows, read from the chunks, and then nothing
        // is rendered.
        const std::vector<std::string> tracks = EchoAnalysisStage::renderTracks(manifest);
        if (std::any_of(tracks.begin(), tracks.end(), [&](const std::string& track) { return !byTrack.contains(track); })) {
            if (const auto decided = decidedFromChunks()) {
                if (stop.stop_requested()) throw CancellationError();
                return EchoAnalysisStage::message(decided->record);
            }
        }
        for (const std::string& track : tracks) {
            if (byTrack.contains(track)) continue;
            echoCheckRequireRoom(*freeSpace, session, manifest, track);
            byTrack.emplace(track, TrackRenderer::render({.session = session,
                                                          .manifest = manifest,
                                                          .track = track,
                                                          .to = SessionPaths::render(track, session),
                                                          .compressGapsLongerThan = EchoAnalysisStage::renderGapSeconds,
                                                          .keptSilence = EchoAnalysisStage::renderKeptSilence,
                                                          .stop = stop,
                                                          .env = env}));
        }
        const auto rendered = [&](const std::string& track) -> std::optional<RenderedTrack> {
            const auto found = byTrack.find(track);
            if (found == byTrack.end()) return std::nullopt;
            return found->second;
        };
        ProcessingJournal& reports = journal;
        const EchoMaskStore::Stored stored = EchoAnalysisStage::analyze(
            {.session = session,
             .manifest = manifest,
             .microphone = rendered("mic"),
             .system = rendered("system"),
             .progress = [&reports](double fraction) { reports.progress(echoCheckReport(fraction)); },
             .stop = stop,
             .env = env});
        // A stop after the analysis last looked still ends the check here.
        if (stop.stop_requested()) throw CancellationError();
        return EchoAnalysisStage::message(stored.record);
    }

    // The check decided from the chunks, or nothing when it cannot be: a
    // chunk it cannot read is left to the render, which words the failure.
    std::optional<EchoMaskStore::Stored> decidedFromChunks() const {
        try {
            return EchoAnalysisStage::decideFromChunks(
                {.session = session,
                 .manifest = manifest,
                 .freeSpace = *freeSpace,
                 .stop = stop,
                 .env = env,
                 .windows = windows});
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Whether the journal holds a request line without a kind that no "done"
// line finished. The store hands out only requests with a kind, but such a
// request may be forgetting voices all the same.
bool forgetGuardKindlessPending(const std::vector<ForgetRecord>& records) {
    std::set<std::string> done;
    for (const ForgetRecord& record : records) {
        if (record.state == ForgetRecord::done) done.insert(record.id);
    }
    return std::any_of(records.begin(), records.end(), [&](const ForgetRecord& record) {
        return record.state == ForgetRecord::pending && !record.kind && !done.contains(record.id);
    });
}

}  // namespace

bool MeetingPostProcessor::checkEcho(const std::vector<RenderedTrack>& renders, const std::filesystem::path& session,
                                     const SessionManifest& manifest, StageRecorder& recorder,
                                     std::stop_token stop) const {
    if (options.stopReason == StopReason::diskLow || !EchoAnalysisStage::needed(session, env)) {
        syncVoiceSamples(session, manifest, stop);
        return true;
    }
    recorder.journal().progress(echoCheckReport(0));
    const auto started = recorder.now();

    const EchoCheckWork work{freeSpace, recorder.journal(), session, manifest, stop, env, options.echoWindows};
    std::string message;
    std::optional<std::string> failure;
    try {
        message = work.analyse(renders);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    if (failure) {
        recorder.append(
            StageOutcome{PostProcessingStage::echo, StageResult::failed, *failure, recorder.secondsSince(started)});
        syncVoiceSamples(session, manifest, stop);
        return true;
    }
    if (const auto note = syncVoiceSamples(session, manifest, stop)) message += " " + *note;
    recorder.append(
        StageOutcome{PostProcessingStage::echo, StageResult::succeeded, message, recorder.secondsSince(started)});
    return true;
}

std::optional<std::string> MeetingPostProcessor::syncVoiceSamples(const std::filesystem::path& session,
                                                                  const SessionManifest& manifest,
                                                                  std::stop_token stop) const {
    if (!profiles || !voiceSamples.extractor) return std::nullopt;
    std::string description;
    try {
        VoiceProfileService::refreshSamplesIfLearned(session, *voiceSamples.extractor, *profiles, env,
                                                     std::move(stop));
        return std::nullopt;
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        description = errorDescription(std::current_exception());
    }
    log().error("Session %{public}s: voice samples not brought in step: %{private}s", {manifest.id, description});
    return "A voice sample learned from this meeting could not be updated: " + description;
}

bool MeetingPostProcessor::aForgetIsStillCleaning() const {
    if (!profiles) return false;
    try {
        // One read of the journal answers both questions about its requests.
        const std::vector<ForgetRecord> records = profiles->forgetRecords();
        const std::vector<ForgetRecord> pending = ForgetJournal::pendingRequests(records);
        const bool forgetting = std::any_of(pending.begin(), pending.end(), [](const ForgetRecord& request) {
            return request.kind != ForgetRecord::Kind::merge;
        });
        if (forgetting || forgetGuardKindlessPending(records)) return true;
        return profiles->forgetJournalHasUnreadableLines();
    } catch (...) {
        return true;
    }
}

}  // namespace auren
