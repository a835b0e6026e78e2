/*
 * Runs one echo analysis from locking to summary. The machine-wide job lock is taken first and the
 * meeting's processing lease second; under the lease the analysis is reused or made, the speaker
 * labels are compared with and without the echo mask, and the transcript files are rewritten.
 * Refusals are thrown, while a failure once the analysis exists only adds a sentence to the
 * summary and sets exit code 3. Learned voice samples come last, and only when there is a verdict.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"

#include <unistd.h>

#include <chrono>
#include <unordered_set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds echoCommandJobWait{2};
constexpr std::chrono::seconds echoCommandLeaseRetry{1};


// Counts turns, not words: a turn that loses some of its words to the mask still counts, so the
// before and after figures can be equal while hiddenWords is above zero.
std::int64_t echoCommandMicrophoneTurns(const SpeakerProjection& projection) {
    std::int64_t count = 0;
    for (const auto& turn : projection.turns) {
        if (turn.track == EchoFilter::microphoneTrack) ++count;
    }
    return count;
}

// The microphone words that the transcript files of a meeting without
// speaker labels leave out as echo: those that repeat the system track's
// words and those `mask` judges the call's sound (words edited in review
// stay).
std::int64_t echoCommandHiddenWords(const Transcript& transcript, const AcousticEchoMask& mask) {
    // A set, because both searches can find the same word: three repeated words and four masked
    // ones with two in common give five, not seven.
    std::unordered_set<WordRef> hidden =
        EchoFilter::words(EchoFilter::echoSpans(transcript, AlignmentParameters::forMeeting(true)));
    for (const WordRef& word :
         EchoFilter::words(EchoFilter::acousticEchoSpans(transcript, mask, EchoFilter::reviewEditedWords(transcript))))
        hidden.insert(word);
    return static_cast<std::int64_t>(hidden.size());
}

// Gives up the lease, then the job lock, however the run ends.
struct EchoCommandRelease {
    std::shared_ptr<DeepTranscriptionLock::Taken> job;
    std::shared_ptr<ProcessingLease> lease;

    // Copying is ruled out because each copy would release the same lease and lock again.
    EchoCommandRelease() = default;
    EchoCommandRelease(const EchoCommandRelease&) = delete;
    EchoCommandRelease& operator=(const EchoCommandRelease&) = delete;
    ~EchoCommandRelease() {
        // Released by a call rather than by dropping the pointer, since another owner of the
        // shared pointer could otherwise keep it held. Either may be null when the run ends early
        // or names no job lock.
        if (lease) lease->release();
        if (job) job->release();
    }
};

}  // namespace

SessionEchoAnalyzeCommand::Outcome SessionEchoAnalyzeCommand::run(const Request& request,
                                                                  const VoiceSampleSource& voiceSamples,
                                                                  std::shared_ptr<const SpeakerProfileStore> profiles,
                                                                  const FreeSpaceProvider& freeSpace,
                                                                  const Progress& progress, std::stop_token stop) {
    // Declared before anything is taken, so every throw below passes through its destructor, and
    // destroyed after the later locals.
    EchoCommandRelease held;
    if (request.jobLock) {
        const DeepTranscriptionLock::Holder holder{static_cast<std::int32_t>(::getpid()),
                                                   SessionFiles::sessionID(request.session, request.env), request.force,
                                                   DeepTranscriptionLock::Holder::echoKind};
        // The wait is given no stop token, so a stop asked for meanwhile is noticed only at the
        // check that follows.
        held.job = DeepTranscriptionLock::take(holder, *request.jobLock, echoCommandJobWait, {.env = request.env});
        if (!held.job) throw AurenError::unavailable(DeepTranscriptionLock::busyMessage);
    }
    if (stop.stop_requested()) throw CancellationError();
    if (SessionArchive::isActive(request.session, request.env)) {
        throw AurenError::unavailable("This meeting is still recording. Stop it before analysing its echo.");
    }
    held.lease = SessionArchive::acquireProcessingLease(request.session, echoCommandLeaseRetry, request.env);
    // The raw profiles pointer may be null; it stays valid because this function's shared pointer
    // outlives the call.
    Analysis analysis = held.lease->withUse(
        request.session, [&] { return analyze(request, profiles.get(), freeSpace, progress, stop); });
    Outcome& outcome = analysis.outcome;

    // No verdict means the meeting was not a call with microphone audio, so there is nothing to
    // bring in step. The lease is still held during this step.
    if (outcome.verdict && profiles && voiceSamples.extractor) {
        if (stop.stop_requested()) throw CancellationError();
        VoiceProfileService::VoiceSampleExtractorFactory maker = *voiceSamples.extractor;
        // Without audio no sample can be cut again, so the factory is replaced by one that gives
        // no extractor; the refresh is still called.
        if (analysis.audioDeleted) {
            maker = [](const std::filesystem::path&) -> std::shared_ptr<VoiceSampleExtractor> { return nullptr; };
        }
        try {
            VoiceProfileService::refreshSamplesIfLearned(request.session, maker, *profiles, request.env, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // The analysis is already done, so the failure joins the summary instead of replacing
            // the outcome. If the transcript files failed too, both sentences appear and the code
            // stays 3.
            outcome.summary += " A voice sample learned from this meeting could not be updated (" +
                               errorDescription(std::current_exception()) + "); run the command again.";
            outcome.exitCode = 3;
        }
    }
    // outcome is a reference into analysis, so a plain return would copy it; the move avoids that.
    return std::move(outcome);
}

SessionEchoAnalyzeCommand::Analysis SessionEchoAnalyzeCommand::analyze(const Request& request,
                                                                       const SpeakerProfileStore* profiles,
                                                                       const FreeSpaceProvider& freeSpace,
                                                                       const Progress& progress,
                                                                       std::stop_token stop) {
    const std::filesystem::path& session = request.session;
    const SessionManifest manifest = SessionArchive::readManifest(session, request.env);
    const MeetingInfo meeting = SessionFiles::meetingInfo(session, manifest, request.env);
    Analysis analysis;
    Outcome& outcome = analysis.outcome;
    outcome.sessionID = manifest.id;
    // An ordinary result with exit code 0 and no verdict, which also keeps run from touching voice
    // samples; the transcript files are left alone.
    if (!EchoAnalysisStage::applies(meeting, manifest)) {
        outcome.summary =
            "This meeting was not recorded as a call with microphone audio, so there is no echo of the call to "
            "find. Nothing changed.";
        return analysis;
    }
    analysis.audioDeleted = AudioDeletedRecord::isDeleted(session, manifest.id, request.env);

    EchoAnalysisStage::Saved saved = EchoAnalysisStage::saved(session, manifest, request.env);
    // Comes before the test of force, so force cannot replace an analysis written by a newer
    // version.
    if (saved.state == EchoAnalysisStage::Saved::State::newer) {
        throw AurenError::unavailable(
            "echo/mask.json was written by a newer version of Murmel; update Murmel to analyse this meeting's echo "
            "again.");
    }
    EchoMaskStore::Stored stored;
    // A fitting analysis is reused unless force is set. Deleted audio stops only a new analysis: a
    // current one still serves, but the same meeting with force is refused.
    if (saved.state == EchoAnalysisStage::Saved::State::current && saved.stored && !request.force) {
        stored = std::move(*saved.stored);
    } else {
        if (analysis.audioDeleted) {
            throw AurenError::unavailable("The recording's audio was deleted, so its echo can't be analysed.");
        }
        stored = EchoAnalysisStage::analyzeSession({.session = session,
                                                    .manifest = manifest,
                                                    .freeSpace = freeSpace,
                                                    .progress = progress,
                                                    .stop = stop,
                                                    .env = request.env});
        outcome.analysed = true;
    }
    // Taken from the record on both paths, so for a reused analysis the seconds are those saved
    // with it, not the time of this run.
    outcome.verdict = stored.record.verdict;
    outcome.delay = stored.record.delay;
    outcome.analysisSeconds = stored.record.seconds;

    const std::string message = EchoAnalysisStage::message(stored.record);
    const std::string noLabels =
        message + " The meeting has no speaker labels yet; once its speakers are labelled, they are shown without "
                  "the echo.";
    if (!SessionArchive::currentTranscriptID(session, request.env)) {
        outcome.summary = noLabels;
        return analysis;
    }
    // Loaded after the analysis step, so that it can carry the mask just saved; loaded earlier,
    // the counts would describe the old one.
    const SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, request.env);
    if ((!snapshot.run || !snapshot.projection) && snapshot.echoMask) {
        const std::int64_t hidden = echoCommandHiddenWords(snapshot.transcript, *snapshot.echoMask);
        outcome.summary = message + " The meeting has no speaker labels yet; its transcript files leave out " +
                          std::to_string(hidden) + (hidden == 1 ? " microphone word" : " microphone words") +
                          " as echo.";
    } else if (!snapshot.run || !snapshot.projection) {
        outcome.summary = noLabels;
    } else {
        // The same run, transcript and edits are projected again without a mask, so that the
        // comparison shows what the mask does.
        const SpeakerProjection withoutEcho = SpeakerProjection::make(
            *snapshot.run, snapshot.transcript, snapshot.journal.edits, std::nullopt, {}, std::nullopt, true);
        outcome.microphoneTurnsBefore = echoCommandMicrophoneTurns(withoutEcho);
        outcome.microphoneTurnsAfter = echoCommandMicrophoneTurns(*snapshot.projection);
        // With 120 microphone words without the mask and 95 with it, 25 are hidden.
        outcome.hiddenWords = words(withoutEcho) - words(*snapshot.projection);
        outcome.summary = message + " The labels show " + std::to_string(*outcome.microphoneTurnsBefore) +
                          " \u2192 " + std::to_string(*outcome.microphoneTurnsAfter) + " microphone turns, " +
                          std::to_string(*outcome.hiddenWords) + " microphone words hidden as echo.";
    }

    if (progress) progress("Writing transcript files\u2026");
    try {
        SessionExports::regenerate(session, profiles, {.summaries = {}, .env = request.env});
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        outcome.summary += " The transcript files could not be rewritten (" +
                           errorDescription(std::current_exception()) +
                           "); run the command again.";
        // Not thrown on: the analysis stands, and run still goes on to the voice samples.
        outcome.exitCode = 3;
    }
    return analysis;
}

std::int64_t SessionEchoAnalyzeCommand::words(const SpeakerProjection& projection) {
    std::int64_t count = 0;
    for (const auto& turn : projection.turns) {
        if (turn.track != EchoFilter::microphoneTrack) continue;
        for (const auto& span : turn.spans) {
            // end is exclusive, so a span from 4 to 9 adds five words. An empty or reversed span
            // adds nothing instead of lowering the count.
            if (span.end > span.first) count += span.end - span.first;
        }
    }
    return count;
}

// Both directions use this list, so a field added to Outcome but not here is lost in writing and
// reading alike.
constexpr auto sessionEchoAnalyzeCommandOutcomeFields =
    AUREN_JSON_FIELDS(SessionEchoAnalyzeCommand::Outcome, sessionID, verdict, delay, analysed, analysisSeconds,
        microphoneTurnsBefore, microphoneTurnsAfter, hiddenWords, summary, exitCode);

void to_json(nlohmann::json& j, const SessionEchoAnalyzeCommand::Outcome& value) {
    JSONFields::encode(j, value, sessionEchoAnalyzeCommandOutcomeFields);
}

void fromJSON(const JSONReader& reader, SessionEchoAnalyzeCommand::Outcome& out) {
    JSONFields::decode(reader, out, sessionEchoAnalyzeCommandOutcomeFields);
}

}  // namespace auren
