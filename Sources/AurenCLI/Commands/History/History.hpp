#pragma once

#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `history` group: list, clear or run again the dictations the app kept
// in the support folder's History folder, in help order. The group runs
// nothing itself; `murmel history` alone prints its help.
namespace History {

inline constexpr const char* name = "history";
inline constexpr const char* abstract = "List, clear, or run again the dictation history kept on this computer.";

std::string discussion();

// The history of the support folder, with the file steps and clock of `env`.
DictationHistoryStore store(const SystemEnv& env);

void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env);

}  // namespace History

}  // namespace auren
