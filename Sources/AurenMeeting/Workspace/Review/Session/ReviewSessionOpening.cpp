// The opening of a review: ReviewSession::open.

#include <exception>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"

namespace auren {

// Builds a review in stages: load the session, refuse one without a projection, read the word
// checks, settle how voices are worked out, then make the session and start its background work.
// An error thrown before make ends the opening with no session. An unusable temporary folder does
// not: the review then opens without an extractor.
Task<std::shared_ptr<ReviewSession>> ReviewSession::open(Opening opening) {
    Services services = std::move(opening.services);
    // A reader given by the caller is kept; the default fills the gap so that the call below needs
    // no check.
    if (!services.wordChecksReader) services.wordChecksReader = WordChecks::reader(services.env);

    // Reading: only reads, so a refused opening leaves nothing behind.
    Task<Loaded> loading = offload(
        [session = services.session, profiles = services.profiles, env = services.env](std::stop_token) {
            return ReviewReading::load(session, profiles, env);
        });
    Loaded loaded = co_await std::move(loading);

    // The run's own problem is the better explanation when there is one; notLabelled covers the
    // rest.
    if (!loaded.snapshot.projection) {
        throw AurenError::unavailable(loaded.snapshot.runProblem ? *loaded.snapshot.runProblem
                                                                 : std::string(notLabelled));
    }

    Task<WordChecks> reading = services.wordChecksReader(loaded.snapshot, services.session);
    WordChecks checks = co_await std::move(reading);

    // Without an extractor of its own, a review with a launcher works voices
    // out by running the tool; its files go to the private temporary folder.
    if (!services.baseExtractor && services.maintenance) {
        auto folder = opening.temporaryFolder;
        if (!folder) {
            folder = [env = services.env] { return PrivateTemporaryFolder::ensure(processEnvironment(), env); };
        }
        // The failure comes back as a value, so the code below can choose which errors end the
        // opening.
        Task<Outcome<std::filesystem::path>> ensuring =
            ReviewOffload::detachedResult([folder = std::move(folder)](std::stop_token) { return folder(); });
        const Outcome<std::filesystem::path> made = co_await std::move(ensuring);
        // Index 0 holds the folder's path, index 1 the exception.
        if (const auto* path = std::get_if<0>(&made)) {
            services.baseExtractor =
                std::make_shared<SubprocessVoiceSampleExtractor>(services.maintenance->executable(), *path,
                                                                 services.env);
        } else {
            const std::exception_ptr error = std::get<1>(made);
            // Cancellation ends the whole opening; any other error is logged and leaves
            // baseExtractor empty.
            if (errorIs<CancellationError>(error)) std::rethrow_exception(error);
            log().error("No voices worked out in this review: the temporary folder is unusable: %{public}s",
                        {ProcessSpawner::logCategory(error)});
        }
    }

    // All three are moved from here, so later lines read from the session's state instead.
    std::shared_ptr<ReviewSession> session = make(std::move(services), std::move(loaded), std::move(checks));
    State& state = session->state();

    const SpeakerProjection& projection = *state.projection;
    log().info("Session %{public}s: review opened on run %{public}s (%{public}ld speakers, %{public}ld turns)",
               {state.snapshot.manifest.id, projection.runID, std::to_string(projection.speakers.size()),
                std::to_string(projection.turns.size())});

    // Both need the finished session, so a refused opening starts neither.
    session->sampleSync().resumePendingSamples();
    session->voiceAnalyser().startVoiceAnalysis();
    co_return session;
}

}  // namespace auren
