/*
 * Splits a turn by narrowing the typed arguments in two steps: first the turn's ID, then the word
 * that opens the second part, which is looked up within that turn. Both steps use the same load,
 * and the pair becomes one SplitTurn action in a single edit.
 */
#include "AurenCLI/Commands/Speakers/SpeakersSplit.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"

namespace auren {

void SpeakersSplit::configure(CLI::App& app) {
    setDiscussion(app,
                  "--at-word N starts the second part at the turn's Nth word (the first word is 1, so N is at least "
                  "2). --at TIME starts it at the first word that begins at or after TIME.");
    SpeakerArguments::session(app, session_);
    app.add_option("turn", turn_, "The turn to split (an ID or a time).")->required()->type_name("<turn>");
    SpeakerArguments::optionalInteger(app, "--at-word", atWord_,
                                      "The word (counting from 1) that starts the second part.", "<at-word>");
    SpeakerArguments::optionalText(app, "--at", at_,
                                   "Start the second part at the first word that begins at or after this time.",
                                   "<at>");
    SpeakerArguments::optionalText(app, "--track", track_,
                                   "The track (mic or system) when the turn is given as a time.", "<track>");
}

// Together the two checks let through exactly one of --at-word and --at, so run() can pass both
// optionals on without choosing between them. The range of N is not checked here, because the
// turn's words are not known until the session is loaded.
void SpeakersSplit::validate() {
    if (!atWord_ && !at_) throw ValidationError("Say where to split: --at-word N or --at TIME.");
    if (atWord_ && at_) throw ValidationError("Use --at-word or --at, not both.");
}

void SpeakersSplit::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string turnID = SpeakerSelector::turn(turn_, track_, loaded.view);
    // Needs the transcript as well as the view.
    const WordRef word = SpeakerSelector::splitWord(turnID, atWord_, at_, loaded.view, loaded.snapshot.transcript);
    const SpeakerEditAction action{SpeakerEditAction::SplitTurn{turnID, word}};
    SpeakerCommand::run(SpeakerEditCommand::Edit{{action}}, loaded);
}

}  // namespace auren
