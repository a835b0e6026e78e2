/*
 * Transcribes a finished session again in the languages named, leaving the work and its printing
 * to runSessionPass with SessionLanguagesCommand. The object holds just the raw option text and
 * flags between the steps. validate and run both parse the list with DictationLanguage::list, so
 * the list that is checked is the list that is used; a change to the parsing must reach both.
 */
#include "AurenCLI/Commands/Session/SessionLanguages.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCLI/Commands/Session/SessionPipelineRun.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionLanguagesCommand.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

namespace auren {

std::string SessionLanguages::discussion() {
    return "Transcribes the saved audio again in each language (the live speech model for each must be installed: "
           "murmel setup --locale <language>), keeps, every few seconds, the language that fits, and makes that the "
           "session's transcript. Speakers are then labelled again on it (names carry over) and the transcript files "
           "rewritten. Transcriptions made before are reused, and running it again with the same languages leaves "
           "the transcript and the speaker labels as they are. With one language the transcript becomes that "
           "language's alone. A session recorded or imported without a transcript (--record-only, --no-transcribe) "
           "gets its first one this way. Exits 0 when done (also when the speaker models are not installed), 3 when "
           "the transcript files were written but a language could not be transcribed or speaker labelling was "
           "skipped or failed (it is printed), and 1 when nothing could be done.";
}

// Diagnostics that cannot be had become an empty list, so a caller cannot tell a missing snapshot
// from one without notes.
std::vector<std::string> SessionLanguages::speakerNotes(const std::filesystem::path& session, const SystemEnv& env) {
    const auto diagnostics = PostProcessingOutcomePrinter::snapshotDiagnostics(session, env);
    return diagnostics ? diagnostics->notes() : std::vector<std::string>{};
}

void SessionLanguages::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    app.add_option("--languages", languages_,
                   "The languages, comma-separated, the preferred one first, at most 3 (for example fr-CA,en-CA).")
        ->required()
        ->type_name("<languages>");
    app.add_flag("--force", force_,
                 "Replace the transcript even when its speaker labels were edited; names carry over.");
    app.add_flag("--json", json_, "Print the post-processing record as JSON.");
}

void SessionLanguages::validate() {
    // The check returns a ready sentence when something is wrong and nothing when the list is
    // usable. That sentence becomes the usage error unchanged.
    if (auto problem = DictationLanguage::meetingLanguagesProblem(DictationLanguage::list(languages_))) {
        throw ValidationError(*problem);
    }
}

void SessionLanguages::run() {
    // The braces fill the command's request by position: session folder, languages, force. json_
    // stays outside it, as it is handed to runSessionPass itself. The folder is resolved while the
    // arguments are evaluated, so a path that cannot be resolved throws before the pass starts.
    runSessionPass<SessionLanguagesCommand>(
        {SessionLocator::resolve(path_, AurenPaths::sessions()), DictationLanguage::list(languages_), force_}, json_);
}

}  // namespace auren
