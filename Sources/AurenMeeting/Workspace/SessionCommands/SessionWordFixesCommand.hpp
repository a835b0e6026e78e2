#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session fix-words`: a finished meeting's misheard words fixed
// again with today's corrections and word list, by running the session's
// post-processing pipeline with the word fixes asked for, and the pipeline's
// record turned into an exit code and one summary line. The command line
// parses the session and `--force`, builds the live dependencies and prints
// the record or the summary. Keeps no state.
struct SessionWordFixesCommand {
    struct Request {
        std::filesystem::path session;
        bool force = false;  // the pipeline's `force`: fix again what is already fixed

        bool operator==(const Request&) const = default;
    };

    // The written record, exit code and summary line, as every command that
    // runs the pipeline gives them.
    using Outcome = SessionDiarizeCommand::Outcome;

    // How the built post-processor is run on the session (a test puts its own in).
    using Pipeline = MeetingPostProcessor::Runner;

    // Runs the pipeline on the request's session with the word fixes asked
    // for (and forced when asked), without deep transcription. Blocks the
    // calling thread; progress may arrive on any thread. The pipeline's
    // errors pass through unchanged: AurenError unavailable for a meeting
    // still recording or a session another process is processing,
    // CancellationError on a stop of `stop`. A run that failed or was only
    // partly done is an outcome, not an error.
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop = {});
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop, const Pipeline& pipeline);

    // The pipeline options of a request: the defaults with `fixWords` set
    // and `force` as asked.
    static PostProcessingOptions options(const Request& request);


    // The one-line summary of a run's record: the pipeline command's summary
    // of the record without the word-fix count note at the front of its
    // message, followed by the word-fix stage's own message when it has one;
    // for a run partly done the stage's message comes first (and the record's
    // message only when the stage's does not hold it). Never throws.
    static std::string summary(const PostProcessingRecord& record, const std::filesystem::path& session,
                               const SystemEnv& env);

    // `message` without a leading count note "Fixed <n> misheard word." or
    // "Fixed <n> misheard words." (n in decimal digits) and the white space
    // around what is left; absent when nothing is left. A message that does
    // not start with such a note comes back whole.
    static std::optional<std::string> withoutCountNote(const std::string& message);
};

}  // namespace auren
