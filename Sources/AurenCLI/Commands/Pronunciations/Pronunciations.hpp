#pragma once

#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"

namespace CLI {
class App;
}

namespace auren {

class CommandTree;

// The `pronunciations` group: the commands that print, set and remove how
// the reading voices say a word (pronunciations.json in the support folder),
// in help order. Each change is one locked update of the store; the verbs'
// reports are printed as the word list's are (Words::print).
namespace Pronunciations {

inline constexpr const char* name = "pronunciations";
inline constexpr const char* abstract = "List, set, or remove how the reading voices say a word.";

std::string discussion();

// The pronunciation list in the support folder, with the file steps of `env`.
PronunciationStore store(const SystemEnv& env);

void attach(CommandTree& tree, CLI::App& parent, const SystemEnv& env);

}  // namespace Pronunciations

}  // namespace auren
