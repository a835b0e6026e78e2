#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenSpeakers/Echo/EchoAnalysisResult.hpp"
#include "AurenSpeakers/Echo/EchoDelayFit.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session echo-analyze`: for a finished call with microphone
// audio, makes sure the meeting's echo analysis (echo/) is saved and fits its
// audio, rewrites the transcript files so that microphone words judged to be
// echo drop out of the speaker labels, brings voice samples learned from the
// meeting in step, and says what changed in one summary. The labels, their
// edits, the transcript and its word fixes are never changed.
struct SessionEchoAnalyzeCommand {
    struct Request {
        std::filesystem::path session;  // already resolved
        bool force = false;             // analyse again even when the saved analysis fits
        // The machine-wide job lock file held for the whole run; none: no
        // machine-wide lock is taken.
        std::optional<std::filesystem::path> jobLock;
        // The clocks of the analysis.
        std::reference_wrapper<const SystemEnv> env;
    };

    // JSON keys are the field names; the optional ones are left out when
    // absent.
    struct Outcome {
        std::string sessionID;
        std::optional<EchoAnalysis::Verdict> verdict;
        std::optional<EchoAnalysis::DelayFit> delay;
        bool analysed = false;  // this run analysed the audio
        std::optional<double> analysisSeconds;
        std::optional<std::int64_t> microphoneTurnsBefore;  // labels without the echo mask
        std::optional<std::int64_t> microphoneTurnsAfter;   // labels as shown, with it
        std::optional<std::int64_t> hiddenWords;
        std::string summary;
        std::int32_t exitCode = 0;  // 3: analysis saved, transcript files or a voice sample not updated

        bool operator==(const Outcome&) const = default;
    };

    using Progress = std::function<void(const std::string&)>;

    static constexpr const char* cancellationMessage =
        "Stopped. Run the command again to finish: an analysis already saved is kept, and the transcript files "
        "and voice samples are brought in step with it.";

    // Holds the job lock (when the request names one, 2 s wait), refuses a
    // session still recording, holds the session's processing lease (1 s)
    // while it analyses and rewrites, then syncs learned voice samples when
    // there is an analysis, `profiles` and an extractor. Releases the lease,
    // then the job lock, on every path. Throws AurenError for the refusals
    // and the errors it passes on, CancellationError on a stop of `stop`.
    // Blocks the calling thread; `progress` may be called from any thread.
    static Outcome run(const Request& request, const VoiceSampleSource& voiceSamples,
                       std::shared_ptr<const SpeakerProfileStore> profiles, const FreeSpaceProvider& freeSpace,
                       const Progress& progress, std::stop_token stop = {});

private:
    struct Analysis {
        Outcome outcome;
        bool audioDeleted = false;
    };

    // The work done under the processing lease.
    static Analysis analyze(const Request& request, const SpeakerProfileStore* profiles,
                            const FreeSpaceProvider& freeSpace, const Progress& progress, std::stop_token stop);
    // The words of the projection's microphone turns.
    static std::int64_t words(const SpeakerProjection& projection);
};

void to_json(nlohmann::json& j, const SessionEchoAnalyzeCommand::Outcome& outcome);
void fromJSON(const JSONReader& reader, SessionEchoAnalyzeCommand::Outcome& outcome);

}  // namespace auren
