#pragma once

// What the probe programs of Helpers/ share: the process's worker pool, set
// up before anything else as the tool's entry sets it up, and one command of
// the tool run in a command tree of its own on the probe's arguments.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren::testsupport {

class CommandProbe {
public:
    // The program's arguments from `argv[first]` on.
    CommandProbe(int argc, char** argv, int first = 1) {
        for (int index = first; index < argc; ++index) arguments_.emplace_back(argv[index]);
    }

    CommandProbe(const CommandProbe&) = delete;
    CommandProbe& operator=(const CommandProbe&) = delete;

    const std::vector<std::string>& arguments() const noexcept { return arguments_; }

    // Runs `arguments` through a tree "murmel" (`about` its abstract) that
    // holds `command` under its own name, in the group `group` when one is
    // named; the tree's exit code.
    template <class C>
    int run(const std::vector<std::string>& arguments, const std::string& about, std::unique_ptr<C> command,
            const std::string& group = "", const std::string& groupAbstract = "") {
        CommandTree tree("murmel", about, "0");
        CLI::App& parent = group.empty() ? tree.root() : tree.group(tree.root(), group, groupAbstract);
        tree.add(parent, C::name, C::abstract, std::move(command));
        return tree.run(arguments);
    }

private:
    WorkerPool workers_;
    WorkerPool::ProcessScope processPool_{workers_};
    std::vector<std::string> arguments_;
};

}  // namespace auren::testsupport
