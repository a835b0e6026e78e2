/*
 * Starts the word fixing pass on one session, using the option set and the run-and-print steps it
 * shares with other session passes. configure fills the base class's path and flags, and run
 * resolves the path and passes the request on; the fixing itself happens in the command body named
 * as the template argument.
 */
#include "AurenCLI/Commands/Session/SessionFixWords.hpp"

#include "AurenCLI/Commands/Session/SessionPipelineRun.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionWordFixesCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

namespace auren {

std::string SessionFixWords::discussion() {
    return "Applies your learned corrections (as dictation does) to every passage, then asks the local model, for "
           "each place where a word-list term's \"often heard as\" phrase was written, whether the term was meant "
           "there (only with \"Fix misheard words with the local model\" on: the aiFixMisheard setting in "
           "defaults.json). The fixed transcript becomes a new version; the one before is "
           "kept, and fixes are always made from the transcript before any fix, so running it again with the same "
           "corrections and terms changes nothing. Existing speaker labels and edits are mapped to the new word "
           "positions, and the transcript files are rewritten without labelling again. A meeting is fixed this way "
           "after every recording; run this after you add terms (murmel words add TERM --heard-as PHRASE) or after "
           "corrections.json in Murmel's data folder (~/.local/share/Auren) changed. --force labels "
           "speakers again instead (names carry over). Exits 0 when done (also when the speaker models are not installed), 3 when "
           "the transcript files were written but the words could not be fixed or speaker labelling was skipped or "
           "failed (it is printed), and 1 when nothing could be done.";
}

// The base class declares the options, so only the wording is given here. The wording matters for
// --force, which here means labelling speakers again, not repeating the word fixes.
void SessionFixWords::configure(CLI::App& app) {
    declare(app, discussion(),
            {.path = "Path to a .auren folder, or a session ID.",
             .force = "Label speakers again on the fixed words instead of keeping the current labels; names carry over.",
             .json = "Print the post-processing record as JSON."});
}

// The braces build the body's request from the resolved session and the force flag, in that order.
// The JSON flag stays outside the request because it changes only how the result is printed. A
// session that cannot be resolved fails before the pass starts.
void SessionFixWords::run() {
    runSessionPass<SessionWordFixesCommand>({SessionLocator::resolve(path_, AurenPaths::sessions()), force_}, json_);
}

}  // namespace auren
