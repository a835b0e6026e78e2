#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"

namespace auren {

// What the session commands that run the post-processing pipeline again over
// a finished meeting for one stage (`session languages`, `session
// fix-words`) do alike: the pipeline run on the session with the pass's
// options and without deep transcription, and its record turned into an exit
// code and one summary line that says the stage's own sentence. What each
// command has of its own comes in a `Pass`. Keeps no state.
struct SessionPass {
    // Where the summary says the newest message of the pass's stage.
    enum class StageSentence {
        // Once: not at all when the speaker summary already holds it, else
        // before its closing "Exports: <folder>" (after the line when it does
        // not end so).
        beforeExports,
        // After the speaker summary; for a run partly done first, with the
        // record's message left out when the stage's holds it.
        lastOrFirstWhenPartial,
    };

    // One pass over one session.
    struct Pass {
        std::filesystem::path session;
        PostProcessingOptions options;  // the pipeline's
        PostProcessingStage stage;      // whose newest message the summary says
        // The record's message as the speaker summary shows it (without the
        // note the stage put at its front); absent when nothing is left.
        // None: the message as it is.
        std::function<std::optional<std::string>(const std::string& message)> shownMessage;
        StageSentence sentence = StageSentence::beforeExports;
    };

    // The written record, exit code and summary line, as every command that
    // runs the pipeline gives them.
    using Outcome = SessionDiarizeCommand::Outcome;

    // How the built post-processor is run on the session (a test puts its own in).
    using Pipeline = MeetingPostProcessor::Runner;

    // Runs `pipeline` on the pass's session with its options and the
    // services, whose deep transcription it replaces with none. Blocks the
    // calling thread; progress may arrive on any thread. The pipeline's
    // errors pass through unchanged: AurenError unavailable for a meeting
    // still recording or a session another process is processing,
    // invalidInput for a folder that is not a session, CancellationError on a
    // stop of `stop`. A run that failed or was only partly done is an
    // outcome, not an error: exit code 0 succeeded, 3 partial, 1 otherwise.
    static Outcome run(const Pass& pass, PostProcessingServices services, MeetingPostProcessor::Progress progress,
                       std::stop_token stop, const Pipeline& pipeline);

    // The one-line summary of a run's record: the pipeline command's summary
    // of the record with its message as the pass shows it, and the newest
    // message of the pass's stage where `sentence` puts it. Never throws.
    static std::string summary(const PostProcessingRecord& record, const Pass& pass, const SystemEnv& env);
};

}  // namespace auren
