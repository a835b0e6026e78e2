/*
 * Finds finished meetings whose echo analysis, or the files and voices that depend on it, must be
 * brought up to date, and judges how each run ended. `scan` checks the meetings on disk and passes
 * them through `select` and `ordered`; `ready` then leaves out those that cannot run now. After a
 * run, `runEnded` classifies the exit, `retryDelay` gives the wait before another try and
 * `problemText` the message for the user. The functions keep no state, so the running, failed and
 * delayed sessions come from the caller.
 */
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Text/WhitespaceEdges.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoAnalysisStage.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::EchoCatchUpSchedule {

namespace {

constexpr std::int32_t partialExitCode = 3;
constexpr std::int32_t busyExitCode = 1;
constexpr double firstDelaySeconds = 60;
constexpr double longestDelaySeconds = 1800;

// The command's refusals while the meeting or the computer is busy.
bool saysBusy(std::string_view errors) {
    // One phrase anywhere in the text is enough, with exact case. The lock's message is the shared
    // constant, but the other two must be kept equal to the command's wording.
    for (const std::string_view phrase :
         {std::string_view("processing this session"), std::string_view("still recording"),
          std::string_view(DeepTranscriptionLock::busyMessage)}) {
        if (errors.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

// The text trimmed, with a full stop added unless it ends with one and one
// space in front; empty when nothing is left.
std::string sentenceForm(std::string_view text) {
    std::string core = WhitespaceEdges::of(text).core;
    if (core.empty()) return {};
    if (!core.ends_with('.')) core += '.';
    return " " + core;
}

// A call with microphone and system audio whose saved analysis is current,
// and whose files or learned voices are out of step with it.
bool outOfStepWithItsAnalysis(const std::filesystem::path& session, const SpeakerProfileStore* profiles,
                              const SystemEnv& env) {
    // An error thrown by any read in this function reaches `needsAnalysis`, which then answers
    // that nothing is needed.
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    const MeetingInfo meeting = SessionFiles::meetingInfo(session, manifest, env);
    if (!EchoAnalysisStage::applies(meeting, manifest)) return false;
    if (EchoAnalysisStage::renderTracks(manifest).empty()) return false;
    // Only whether the record reads counts: a saved analysis of deleted audio is still used.
    static_cast<void>(AudioDeletedRecord::isDeleted(session, manifest.id, env));
    // Files and voices are compared only with a current analysis; in any other state there is
    // nothing valid to be out of step with.
    if (EchoAnalysisStage::saved(session, manifest, env).state != EchoAnalysisStage::Saved::State::current) {
        return false;
    }
    if (!SessionExports::echoMaskIsCurrent(session, env)) return true;
    // Without profiles the learned voices cannot be compared, so the echo mask alone decides.
    if (profiles == nullptr) return false;
    return VoiceProfileService::samplesOutOfStep(session, *profiles, env);
}

}  // namespace

bool needsAnalysis(const std::filesystem::path& session, const SpeakerProfileStore* profiles, const SystemEnv& env) {
    // A missing analysis settles the answer before the further reads of the second check.
    if (EchoAnalysisStage::needed(session, env)) return true;
    try {
        // A meeting that cannot be read is left out, so one damaged folder does not stop the scan
        // of the others.
        return outOfStepWithItsAnalysis(session, profiles, env);
    } catch (...) {
        return false;
    }
}

std::vector<Candidate> scan(const std::vector<SessionSummary>& rows, const SpeakerProfileStore* profiles,
                            const SystemEnv& env) {
    std::vector<Found> found;
    found.reserve(rows.size());
    for (const auto& row : rows) {
        Found entry{Candidate{row.id, row.directory.string(), row.createdAt}, sessionStateIsFinished(row.state), false};
        // The check reads the session's files, so it is made only for finished meetings; `needed`
        // stays false for the rest, and `select` drops them.
        if (entry.finished) entry.needed = needsAnalysis(row.directory, profiles, env);
        found.push_back(std::move(entry));
    }
    return select(found);
}

std::vector<Candidate> select(const std::vector<Found>& found) {
    std::vector<Candidate> kept;
    for (const auto& entry : found) {
        if (entry.finished && entry.needed) kept.push_back(entry.candidate);
    }
    return ordered(std::move(kept));
}

std::vector<Candidate> ordered(std::vector<Candidate> candidates) {
    // Newest first. Equal dates are ordered by ID, so the result does not depend on the order of
    // the rows.
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.sessionID < b.sessionID;
    });
    return candidates;
}

std::vector<Candidate> ready(const std::vector<Candidate>& candidates, const Situation& situation) {
    std::vector<Candidate> kept;
    for (const auto& candidate : candidates) {
        // With nothing running, the empty optional equals no ID and no candidate is skipped here.
        if (situation.running == candidate.sessionID) continue;
        if (situation.inUse.contains(candidate.sessionID) || situation.failed.contains(candidate.sessionID)) continue;
        const auto delay = situation.delayedUntil.find(candidate.sessionID);
        // A delay that ends exactly at `now` no longer holds the session back.
        if (delay != situation.delayedUntil.end() && delay->second > situation.now) continue;
        kept.push_back(candidate);
    }
    return kept;
}

RunEnd runEnded(std::int32_t code, bool preempted, const std::optional<std::string>& summary,
                std::string_view errors) {
    if (code == 0) return RunEnd::done();
    if (code == partialExitCode) return RunEnd::partial(summary.value_or(""));
    // Code 1 alone does not mean busy: without one of the phrases it goes on to `failed` and is
    // not retried as a busy run.
    if (code == busyExitCode && saysBusy(errors)) return RunEnd::retryLater();
    // Termination the caller did not ask for counts as a failure; with no usable error line, code
    // 143 is reported as signal 15 (143 - 128).
    if (code == DeepTranscriptionSchedule::terminatedExitCode && preempted) return RunEnd::stopped();
    // No record is passed, so the reason comes from the error text or, failing that, the exit
    // code.
    return RunEnd::failed(DeepTranscriptionSchedule::failureText(code, std::nullopt, errors));
}

double retryDelay(std::int64_t attempts) {
    // Counts below 1 are raised to 1 before the subtraction, so the exponent is never negative and
    // the smallest integer cannot overflow.
    const double exponent = static_cast<double>(std::max<std::int64_t>(attempts, 1) - 1);
    // Doubles from one minute up to half an hour: attempts 1, 2 and 3 give 60, 120 and 240
    // seconds, and attempt 6 would give 1920 and is cut to 1800. A huge count makes the power
    // infinite, which the limit also cuts to 1800.
    return std::min(firstDelaySeconds * std::pow(2.0, exponent), longestDelaySeconds);
}

std::map<std::string, std::string> stateTexts(const std::vector<Candidate>& candidates,
                                              const std::optional<std::string>& running,
                                              const std::set<std::string>& failed) {
    std::map<std::string, std::string> texts;
    for (const auto& candidate : candidates) {
        // Running and failed sessions get no entry at all, so a caller must take a missing key as
        // "not queued".
        if (running == candidate.sessionID || failed.contains(candidate.sessionID)) continue;
        texts[candidate.sessionID] = queuedText;
    }
    return texts;
}

std::optional<std::string> problemText(const RunEnd& end) {
    switch (end.kind) {
        case RunEnd::Kind::failed:
            // `sentenceForm` brings its own leading space and full stop, or nothing for an empty
            // reason, so the sentences join correctly either way.
            return "The call's echo was not removed from this meeting." + sentenceForm(end.text) +
                   " Murmel tries again the next time it starts.";
        case RunEnd::Kind::partial:
            return "The call's echo was removed from this meeting, but not everything was brought in step." +
                   sentenceForm(end.text);
        // These ends leave nothing for the user to act on. They are listed without a default so
        // that a compiler can warn when a new kind is not handled.
        case RunEnd::Kind::done:
        case RunEnd::Kind::retryLater:
        case RunEnd::Kind::stopped:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace auren::EchoCatchUpSchedule
