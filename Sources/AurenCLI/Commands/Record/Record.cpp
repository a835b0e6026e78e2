/*
 * Builds the group under its parent and gives the tree ownership of one object per subcommand, the
 * four session controls sharing a single class.
 */
#include "AurenCLI/Commands/Record/Record.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Record/RecordControlCommand.hpp"
#include "AurenCLI/Commands/Record/RecordStart.hpp"
#include "AurenCLI/Commands/Record/RecordStatus.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"

namespace auren::Record {

void attach(CommandTree& tree, CLI::App& parent) {
    CLI::App& group = tree.group(parent, name, abstract);
    tree.add(group, RecordStart::name, RecordStart::abstract, std::make_unique<RecordStart>(RecordStart::Services::live()));
    tree.add(group, RecordStatus::name, RecordStatus::abstract, std::make_unique<RecordStatus>());
    // A new ControlCommand value has to be listed here too, or it gets no subcommand even when
    // nameOf and abstractOf know it.
    for (const ControlCommand command :
         {ControlCommand::stop, ControlCommand::pause, ControlCommand::resume, ControlCommand::marker}) {
        tree.add(group, RecordControlCommand::nameOf(command), RecordControlCommand::abstractOf(command),
                 std::make_unique<RecordControlCommand>(command));
    }
}

}  // namespace auren::Record
