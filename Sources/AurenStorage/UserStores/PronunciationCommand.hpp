#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"
#include "AurenStorage/UserStores/WordListCommand.hpp"

namespace auren {

// The verbs behind the tool's `pronunciations` commands, reporting the way
// the word list verbs do. Store errors are thrown; everything about the
// entries themselves is reported.
namespace PronunciationCommand {

// One line per entry in stored order, "<written> → <say-as>"; no count line.
std::vector<std::string> list(const PronunciationStore& store);

// Sets how `written` is said; a new entry is dated `at`.
WordListCommand::Report set(std::string_view written, std::string_view sayAs, const PronunciationStore& store, Date at);

// Removes the entries with these written forms (letter case counts).
WordListCommand::Report remove(const std::vector<std::string>& written, const PronunciationStore& store);

}  // namespace PronunciationCommand

}  // namespace auren
