/*
 * Registers the `voices` group and its `list` subcommand, each with its own VoicesList.
 */
#include "AurenCLI/Commands/Voices/Voices.hpp"

#include <CLI/CLI.hpp>

#include <memory>

#include "AurenCLI/Entry/CommandTree.hpp"

namespace auren::Voices {

void attach(CommandTree& tree, CLI::App& parent, const VoicesList::Services& services) {
    // `voices` named alone runs its default command, `list`.
    tree.add(parent, name, abstract, std::make_unique<VoicesList>(services));
    CLI::App* voices = parent.get_subcommand(name);
    // Zero subcommands must be allowed, or `voices` alone would be refused.
    voices->require_subcommand(0, 1);
    tree.add(*voices, VoicesList::name, VoicesList::abstract, std::make_unique<VoicesList>(services));
}

}  // namespace auren::Voices
