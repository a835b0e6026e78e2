#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingServices.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionPass.hpp"

namespace auren {

// The body of `session languages`: a finished meeting made multilingual
// after the fact. The session's post-processing pipeline runs again with the
// languages the user named (a SessionPass): the languages stage replays the
// saved audio once per language and merges the transcripts passage by
// passage, the later stages label the speakers again on the merged
// transcript and rewrite the exports. The pipeline's record becomes an exit
// code and one summary line. The command line parses the arguments, builds
// the live dependencies and prints the outcome. Keeps no state.
struct SessionLanguagesCommand {
    struct Request {
        std::filesystem::path session;
        // As given on the command line, split at commas; `run` cleans them.
        std::vector<std::string> languages;
        bool force = false;  // the pipeline's `force`

        bool operator==(const Request&) const = default;
    };

    using Outcome = SessionPass::Outcome;
    using Pipeline = SessionPass::Pipeline;

    // Refuses a faulty language list with AurenError invalidInput (its
    // problem sentence) before the session is touched, and a session whose
    // recorder ended without finishing it (its manifest still recording,
    // interrupted or processing, and no writer) with AurenError unavailable
    // "This session was not finished properly; run murmel session recover
    // <id> first, so all of its saved audio is transcribed.": its audio is
    // not all indexed yet. Then runs the request's pass with
    // SessionPass::run: its blocking, errors and outcome are that call's.
    static Outcome run(const Request& request, PostProcessingServices services,
                       MeetingPostProcessor::Progress progress, std::stop_token stop = {},
                       const Pipeline& pipeline = MeetingPostProcessor::runWithoutLease);

    // The pass of a request whose list has no problem: the pipeline's
    // defaults with `languages` set to the cleaned list and `force` as asked.
    // Its summary is the pipeline command's summary of the record, its
    // message without the languages note at the front ("Transcribed in
    // <names>." and, when it follows, the sentence that the recorded
    // transcript stands in for a language), then the newest languages stage
    // outcome's message when it has one.
    static SessionPass::Pass pass(const Request& request);
};

}  // namespace auren
