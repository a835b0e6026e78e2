/*
 * Sorts the asked languages into those that can be transcribed now and those that get a reason why
 * not. The session's audio is checked first, because without it no model status matters; then the
 * models are asked in list order. Failures become reason texts, while cancellation leaves as an
 * exception. Both message builders start from the same "was not transcribed" prefix, so reasons
 * read alike whichever step produced them.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/Timeouts.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"

namespace auren::LanguageStage {

namespace {

constexpr const char* planRetryLater =
    "Later, run murmel session languages on this meeting to detect the languages again.";

// The status of one language's model, or none when it did not answer within
// the limit. A failed check is "unsupported".
std::optional<std::string> planModelStatus(const std::string& language, SpeechBackend backend,
                                           const LanguageDetectionDependencies& dependencies,
                                           const std::stop_token& stop) {
    // Without limits the check runs directly on the calling thread and may take as long as it
    // likes, so an absent status cannot arise on this path.
    if (!dependencies.timeouts) {
        try {
            return dependencies.modelStatus(language, backend, stop);
        } catch (...) {
            // A stop request can surface as any exception from the check, so the token decides:
            // requested means cancellation, otherwise the model counts as unsupported.
            if (stop.stop_requested()) throw CancellationError();
            return "unsupported";
        }
    }
    // The task holds its own copies of the callback, language and backend. After a time-out it may
    // still be running when this function has returned, and references to the arguments would then
    // dangle.
    auto outcome = awaitWithTimeout(
        dependencies.workers ? *dependencies.workers : WorkerPool::current(), dependencies.timeouts->speechFinishBase,
        {},
        [status = dependencies.modelStatus, language, backend](std::stop_token token) {
            return status(language, backend, std::move(token));
        },
        stop);
    // Cancellation is tested before the time-out and the error, so a stopped run is not reported
    // as a slow or unsupported model.
    if (outcome.isCancelled() || stop.stop_requested()) throw CancellationError();
    if (outcome.isTimedOut()) return std::nullopt;
    if (outcome.error()) return "unsupported";
    return std::move(*outcome.value());
}

}  // namespace

std::string notTranscribed(const std::string& language) { return name(language) + " was not transcribed: "; }

std::string modelProblem(const std::string& language, const std::string& status) {
    if (status == "unsupported")
        return notTranscribed(language) + "this computer's speech recognition does not support it.";
    if (status == "downloading") {
        return notTranscribed(language) +
               "its speech model is still downloading. Once it is installed, run murmel session languages on this "
               "meeting to detect the languages again.";
    }
    // Any status other than the two above ends here, including one this code does not know. The
    // command gets the identifier, not the display name used in the prefix.
    return notTranscribed(language) +
           "its speech model is not installed. Install it with murmel setup --locale " + shownInput(language) +
           ", then run murmel session languages on this meeting to detect the languages again.";
}

TranscriptionPlan planTranscriptions(const std::vector<std::string>& languages, const std::filesystem::path& session,
                                     const SessionManifest& manifest,
                                     const LanguageDetectionDependencies& dependencies, const SystemEnv& env,
                                     std::stop_token stop) {
    TranscriptionPlan plan;
    if (languages.empty()) return plan;
    std::optional<std::string> unusable;
    try {
        if (AudioDeletedRecord::isDeleted(session, manifest.id, env)) unusable = "the meeting's audio was deleted.";
    } catch (const CancellationError&) {
        // Must come before the catch-all, which would otherwise turn a cancellation into a reason
        // text for every language.
        throw;
    } catch (...) {
        // When the record cannot be read, the audio is treated as unusable and the error's own
        // description becomes the reason.
        unusable = errorDescription(std::current_exception());
    }
    if (unusable) {
        for (const std::string& language : languages) plan.reasons[language] = notTranscribed(language) + *unusable;
        return plan;
    }
    for (const std::string& language : languages) {
        if (stop.stop_requested()) throw CancellationError();
        const std::optional<std::string> status = planModelStatus(language, manifest.backend, dependencies, stop);
        if (!status) {
            plan.reasons[language] = notTranscribed(language) + "its speech model did not answer in time. " +
                                     planRetryLater;
        } else if (*status == "installed") {
            // Only the exact status "installed" gets a language into the plan; everything else
            // gets a reason.
            plan.languages.push_back(language);
        } else {
            plan.reasons[language] = modelProblem(language, *status);
        }
    }
    return plan;
}

}  // namespace auren::LanguageStage
