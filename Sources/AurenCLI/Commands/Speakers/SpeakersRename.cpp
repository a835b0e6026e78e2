/*
 * Names a speaker or removes the name, sending either as the same Rename action. The rename relies
 * on validate() having run first, since run() does not check the name again.
 */
#include "AurenCLI/Commands/Speakers/SpeakersRename.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

namespace auren {

void SpeakersRename::configure(CLI::App& app) {
    SpeakerArguments::session(app, session_);
    app.add_option("speaker", speaker_, "The speaker to name.")->required()->type_name("<speaker>");
    SpeakerArguments::optionalText(app, "name", name_, "The new name.", "<name>");
    app.add_flag("--clear", clear_, "Remove the speaker's name.");
}

void SpeakersRename::validate() {
    if (clear_) {
        if (name_) throw ValidationError("Give a name or --clear, not both.");
        return;
    }
    // Tests the cleaned name, so a name of nothing but spaces is refused just like a missing one.
    if (!cleanName(name_)) throw ValidationError("Give the new name, or --clear to remove the name.");
}

void SpeakersRename::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string speakerID = SpeakerCommand::listedSpeaker(speaker_, loaded.view);
    // An empty optional means "remove the name". After validate() it can only come from --clear,
    // so a blank name never erases an existing one.
    const std::optional<std::string> name = clear_ ? std::nullopt : cleanName(name_);
    const SpeakerEditAction action{SpeakerEditAction::Rename{speakerID, name}};
    SpeakerCommand::run(SpeakerEditCommand::Edit{{action}}, loaded);
}

}  // namespace auren
