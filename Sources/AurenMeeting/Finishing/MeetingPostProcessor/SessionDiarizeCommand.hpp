#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session diarize`: a saved meeting post-processed again in a
// process of its own (after a recording made in the app, with the session's
// processing lease inherited as a descriptor, or to relabel its speakers),
// and the pipeline's record turned into an exit code and one summary line.
// The other session commands that run the pipeline use `summary` too.
struct SessionDiarizeCommand {
    struct Request {
        std::filesystem::path session;
        PostProcessingOptions options;
        // Finishes a recording that just stopped: wait for the recorder to let
        // go of the session (unless a lease was handed over).
        bool afterRecording = false;
        std::optional<std::int32_t> leaseDescriptor;  // inherited from the parent process
        // How long to wait for the recorder after a recording when no lease
        // was handed over; the command line passes 30 s.
        std::chrono::nanoseconds writerWait{std::chrono::seconds(30)};
    };

    struct Outcome {
        PostProcessingRecord record;  // as also written to postprocess.json
        std::int32_t exitCode = 1;    // 0 succeeded, 3 partial, 1 otherwise
        std::string summary;

        bool operator==(const Outcome&) const = default;
    };

    // Runs the pipeline on the request's session: adopts the handed-over
    // lease, waits for the recorder after a recording, and releases the lease
    // it adopted or took on every path. Without speaker models the pipeline
    // labels each track as one speaker, or keeps labels the session can
    // show. Blocks the calling thread; progress may arrive on any thread.
    // Throws the pipeline's errors, AurenError for the refusals,
    // CancellationError on a stop of `stop`.
    // The services' deep transcription is not used.
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop = {});

    // The one-line summary of a run's record; reads the record's speaker
    // run. Never throws.
    static std::string summary(const PostProcessingRecord& record, const std::filesystem::path& session,
                               const SystemEnv& env);

    // The exit status of a run that ended in `state`: 0 succeeded, 3
    // partial, 1 for every other state.
    static std::int32_t exitCode(const PostProcessingState& state);

private:
    // Returns once nobody holds the session's writer lock, looking every
    // 0.1 s until `timeout` has passed on the boot clock of `env`; then "The
    // recording is still being saved; ...".
    static void waitForWriter(const std::filesystem::path& session, std::chrono::nanoseconds timeout,
                              std::stop_token stop, const SystemEnv& env);
};

}  // namespace auren
