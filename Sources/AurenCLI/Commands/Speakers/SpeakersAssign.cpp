/*
 * Works out one edit from the `--to` text and runs it on the labels loaded at the start. The same
 * `loaded` serves the turn lookup, the target lookup and the edit, so all three see one state.
 */
#include "AurenCLI/Commands/Speakers/SpeakersAssign.hpp"

#include <CLI/CLI.hpp>

#include <utility>
#include <variant>

#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"

namespace auren {

void SpeakersAssign::configure(CLI::App& app) {
    declare(app, "The turns to move (IDs or times).", [this](CLI::App& options) {
        options
            .add_option("--to", to_,
                        "A speaker, unknown, or new (optionally new:NAME) for a new speaker; new:NAME with a name a "
                        "speaker already has gives the turns to that speaker.")
            ->required()
            ->type_name("<to>");
    });
}

void SpeakersAssign::run() {
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    // `this->` is needed because the new local hides the method of the same name.
    std::vector<std::string> turnIDs = this->turnIDs(loaded);
    std::optional<SpeakerEditAction> action;
    if (const auto created = SpeakerSelector::newSpeakerName(to_)) {
        // A plain `new` carries no name, so it skips the lookup and always makes a speaker.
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
        // For `unknown` the target holds no Speaker, so `to` stays empty and the turns end up
        // without a speaker.
        if (const auto* speaker = std::get_if<SpeakerTarget::Speaker>(&target.value)) to = speaker->id;
        action = SpeakerEditAction{SpeakerEditAction::ReassignTurns{std::move(turnIDs), std::move(to)}};
    }
    SpeakerCommand::run(SpeakerEditCommand::Edit{{std::move(*action)}}, loaded);
}

}  // namespace auren
