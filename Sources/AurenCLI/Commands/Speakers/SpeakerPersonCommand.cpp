/*
 * Binds the three arguments to members that CLI11 fills when it parses, so the command object must
 * outlive the parse and the strings hold nothing useful before it.
 */
#include "AurenCLI/Commands/Speakers/SpeakerPersonCommand.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Entry/Discussion.hpp"

namespace auren {

void SpeakerPersonCommand::declare(CLI::App& app, const std::string& discussion, const Help& help) {
    setDiscussion(app, discussion);
    SpeakerArguments::session(app, session_);
    app.add_option("speaker", speaker_, help.speaker)->required()->type_name("<speaker>");
    app.add_option("person", person_, help.person)->required()->type_name("<person>");
}

}  // namespace auren
