#pragma once

#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/WordListCommand.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `words` group: the commands that list and edit the user's word list
// (words.json in the support folder), in help order. Each change is one
// locked update of the store; the verbs' reports are printed by `print`.
namespace Words {

inline constexpr const char* name = "words";
inline constexpr const char* abstract = "List, add, remove, or import the terms the recognizer should expect.";

std::string discussion();

// The word list in the support folder, with the file steps of `env`.
WordListStore store(const SystemEnv& env);

// Each output line on standard output, then each error line on standard
// error; throws ExitCode with the report's code when it is not 0.
void print(const WordListCommand::Report& report);

void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env);

}  // namespace Words

}  // namespace auren
