#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"

namespace auren {

// The body of `session fix-words`: a finished meeting's misheard words fixed
// again with today's corrections and word list, by running the session's
// post-processing pipeline with the word fixes asked for (a SessionPass), and
// the pipeline's record turned into an exit code and one summary line. The
// command line parses the session and `--force`, builds the live dependencies
// and prints the record or the summary. Keeps no state.
struct SessionWordFixesCommand {
    struct Request {
        std::filesystem::path session;
        bool force = false;  // the pipeline's `force`: fix again what is already fixed

        bool operator==(const Request&) const = default;
    };

    using Outcome = SessionPass::Outcome;
    using Pipeline = SessionPass::Pipeline;

    // Runs the request's pass with SessionPass::run: its blocking, errors
    // and outcome are that call's.
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop = {},
                       const Pipeline& pipeline = MeetingPostProcessor::runWithoutLease);

    // The pass of a request: the pipeline's defaults with `fixWords` set and
    // `force` as asked. Its summary is the pipeline command's summary of the
    // record without the word-fix count note at the front of its message,
    // followed by the word-fix stage's own message when it has one; for a run
    // partly done the stage's message comes first (and the record's message
    // only when the stage's does not hold it).
    static SessionPass::Pass pass(const Request& request);

    // `message` without a leading count note "Fixed <n> misheard word." or
    // "Fixed <n> misheard words." (n in decimal digits) and the white space
    // around what is left; absent when nothing is left. A message that does
    // not start with such a note comes back whole.
    static std::optional<std::string> withoutCountNote(const std::string& message);
};

}  // namespace auren
