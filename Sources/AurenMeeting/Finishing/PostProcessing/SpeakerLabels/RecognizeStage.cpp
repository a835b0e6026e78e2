/*
 * Compares a run's voices with the saved ones and words the result for the user. `run` first reads
 * the store without a lock to find cheap reasons to skip, then reads it again under two locks and
 * does the comparison and the write there. Exceptions from either stage become failed outcomes
 * with their own prefix. `withoutEcho` prepares voice data by dropping centroids of clusters that
 * the masked projection no longer shows.
 */
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/RecognizeStage.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Recognition/SpeakerRecognizer.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::RecognizeStage {

namespace {

constexpr std::chrono::seconds recognizeSpeakerLockWait{2};

const Log& recognizeLog() {
    static const Log log("profiles");
    return log;
}

// A profile counts when recognition is enabled for it and it has at least one sample; one such
// profile is enough.
bool recognizeHasSavedVoices(const SpeakerProfileDatabase& database) {
    return std::any_of(database.profiles.begin(), database.profiles.end(), [](const SpeakerProfile& profile) {
        return profile.recognitionEnabled && !profile.samples.empty();
    });
}

// Logs the caught error's short category under `format` and returns the
// message `prefix` + its description.
Outcome recognizeFailure(const char* format, const char* prefix, const std::exception_ptr& error) {
    // The log gets the error's category, while the full description goes into the outcome's
    // message.
    recognizeLog().error(format, {ProcessSpawner::logCategory(error)});
    return Outcome{Outcome::Failed{prefix + errorDescription(error)}};
}

std::string recognizeCounted(std::size_t count, const char* what) {
    return std::to_string(count) + (count == 1 ? " name " : " names ") + what;
}

}  // namespace

Outcome run(const DiarizationRun& run, const std::optional<SessionVoiceData>& voiceData,
            const std::filesystem::path& session, const SpeakerProfileStore& store, const Calls& calls) {
    std::exception_ptr failure;
    SpeakerProfileDatabase first;
    try {
        // This copy serves the early exits below and is not what the voices are compared with,
        // because the store may change before the locks are held.
        first = store.load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) return recognizeFailure("Cannot read the saved voices: %{public}s", unreadableStorePrefix, failure);
    // The order of these checks decides which reason is reported: with remembering off and no
    // saved voices, the user reads that remembering is off.
    if (!first.rememberVoices) return Outcome{Outcome::Skipped{rememberOffReason}};
    if (!recognizeHasSavedVoices(first)) return Outcome{Outcome::Skipped{noSavedVoicesReason}};
    if (!run.engine || !voiceData) return Outcome{Outcome::Skipped{noLabelledSpeakerReason}};

    if (calls.betweenReads) calls.betweenReads();
    std::optional<RecognitionResult> answer;
    try {
        // The session's speaker lock is the outer one and the store's the inner one. Code that
        // takes both must keep this order, or two callers could wait for each other.
        answer = SessionArchive::withSpeakerLock(session, recognizeSpeakerLockWait, calls.env, [&] {
            return store.withLockedDatabase([&](const SpeakerProfileDatabase& database) -> std::optional<RecognitionResult> {
                // Checked again because the setting may have been turned off since the first read;
                // leaving here writes nothing.
                if (!database.rememberVoices) return std::nullopt;
                const Date now = calls.env.get().wallNow();
                std::optional<RecognitionResult> result = SpeakerRecognizer::recognize(run, voiceData, database, now);
                // Written while both locks are held and inside the `try`, so a failed write ends
                // as a failed outcome and the result is not returned as if it were stored.
                if (result) SessionSpeakerStore::writeRecognition(*result, session, calls.env);
                return result;
            });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) return recognizeFailure("Cannot save the voice comparison: %{public}s", unsavedPrefix, failure);
    if (!answer) return Outcome{Outcome::Skipped{rememberOffReason}};
    recognizeLog().info("Run %{public}s: %{public}ld voice suggestions, %{public}ld people skipped (other model)",
                        {run.id, std::to_string(answer->matches.size()), std::to_string(answer->skippedProfiles.size())});
    // The answer is moved out last, since the log line above still reads its counts.
    return Outcome{std::move(*answer)};
}

std::optional<SessionVoiceData> withoutEcho(const std::optional<SessionVoiceData>& voiceData,
                                            const DiarizationRun& run, const Transcript& transcript,
                                            const std::optional<AcousticEchoMask>& mask) {
    if (!voiceData || !mask) return voiceData;
    const SpeakerProjection projection = SpeakerProjection::make(run, transcript, {}, std::nullopt, {}, mask, true);
    // The clusters that at least one projected speaker still lists. A centroid whose cluster is
    // missing from this set is removed below, from a copy, so the caller's voice data stays as it
    // was.
    std::set<std::string> kept;
    for (const auto& speaker : projection.speakers) kept.insert(speaker.clusterIDs.begin(), speaker.clusterIDs.end());
    SessionVoiceData stripped = *voiceData;
    std::erase_if(stripped.centroids, [&](const auto& entry) { return !kept.contains(entry.first); });
    return stripped;
}

std::string message(const RecognitionResult& result) {
    if (result.matches.empty()) return "No voices matched.";
    const auto likely = static_cast<std::size_t>(std::count_if(
        result.matches.begin(), result.matches.end(),
        [](const SpeakerMatch& match) { return match.tier == RecognitionTier::likely; }));
    // Every match of another tier than likely counts as suggested.
    const std::size_t possible = result.matches.size() - likely;
    std::vector<std::string> parts;
    if (possible > 0) parts.push_back(recognizeCounted(possible, "suggested"));
    if (likely > 0) parts.push_back(recognizeCounted(likely, "recognized"));
    // There is a first part because the matches are not empty, so at least one of the two counts
    // is above zero. With 3 matches, 1 of them likely, the parts are "2 names suggested" and "1
    // name recognized".
    std::string text = parts[0];
    if (parts.size() > 1) text += ", " + parts[1];
    return text + ".";
}

}  // namespace auren::RecognizeStage
