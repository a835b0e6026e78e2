#include "AurenCLI/Commands/Speakers/SpeakersAssign.hpp"

#include <CLI/CLI.hpp>

#include <utility>
#include <variant>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"

namespace auren {

void SpeakersAssign::configure(CLI::App& app) {
    SpeakerArguments::session(app, session_);
    SpeakerArguments::turns(app, "turns", turns_, "The turns to move (IDs or times).");
    app.add_option("--to", to_,
                   "A speaker, unknown, or new (optionally new:NAME) for a new speaker; new:NAME with a name a "
                   "speaker already has gives the turns to that speaker.")
        ->required()
        ->type_name("<to>");
    SpeakerArguments::optionalText(app, "--track", track_, "The track (mic or system) for turns given as times.",
                                   "<track>");
}

void SpeakersAssign::validate() {
    if (turns_.empty()) throw ValidationError("Name at least one turn.");
}

void SpeakersAssign::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    std::vector<std::string> turnIDs = SpeakerCommand::turnIDs(turns_, track_, loaded.view);
    std::optional<SpeakerEditAction> action;
    if (const auto created = SpeakerSelector::newSpeakerName(to_)) {
        const auto named = created->name ? loaded.view.speaker(*created->name) : std::nullopt;
        if (named) {
            action = SpeakerEditAction{SpeakerEditAction::ReassignTurns{std::move(turnIDs), named->id}};
        } else {
            action = SpeakerEditAction{
                SpeakerEditAction::NewSpeaker{"user:" + newUUIDString(), created->name, std::move(turnIDs)}};
        }
    } else {
        const SpeakerTarget target = SpeakerSelector::speaker(to_, loaded.view);
        std::optional<std::string> to;
        if (const auto* speaker = std::get_if<SpeakerTarget::Speaker>(&target.value)) to = speaker->id;
        action = SpeakerEditAction{SpeakerEditAction::ReassignTurns{std::move(turnIDs), std::move(to)}};
    }
    SpeakerCommand::run(SpeakerEditCommand::Edit{{std::move(*action)}}, loaded);
}

}  // namespace auren
