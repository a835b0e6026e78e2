#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenCore/Vocabulary/WordListSource.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

// The verbs behind the tool's `words` commands. Each works through the word
// list store, one update per writing verb, and returns what to print: it
// prints nothing itself and never ends the process. Store errors (lock, read,
// damage, newer schema, write) are thrown; everything about the terms
// themselves is reported.
namespace WordListCommand {

// The largest text file an import accepts.
inline constexpr std::int64_t maxImportBytes = 1'048'576;

// What a verb has to say: lines for standard output, then lines for
// standard error (neither carries a line feed), and the exit code (0 or 1
// here). The pronunciation verbs report the same way.
struct Report {
    std::vector<std::string> output;
    std::vector<std::string> errors;
    std::int32_t exitCode = 0;

    bool operator==(const Report&) const = default;
};

// The list's terms in stored order.
std::vector<std::string> list(const WordListStore& store);

// Adds the terms in order with `source` and `at`, then gives `heardAs` (already
// split into phrases) to every term that was added or already listed.
Report add(const std::vector<std::string>& terms, const std::vector<std::string>& heardAs,
           const WordListStore& store, const WordListSource& source, Date at);

// The phrases of one term, or of every term that has some (term absent).
// Reads without the lock.
Report heardAs(const std::optional<std::string>& of, const WordListStore& store);

// Adds, then removes, phrases of a listed term.
Report changeHeardAs(std::string_view of, const std::vector<std::string>& adding,
                     const std::vector<std::string>& removing, const WordListStore& store);

// Removes the terms in order.
Report remove(const std::vector<std::string>& terms, const WordListStore& store);

// Adds the terms of a text file, one per line, as typed by the user.
Report importFile(const std::filesystem::path& file, const WordListStore& store, Date at);

// The terms of a text file of at most 1 MB. Throws AurenError::invalidInput
// "Cannot read <path>: <reason>", "<name> is larger than 1 MB." or
// "<name> is not UTF-8 text.".
std::vector<std::string> terms(const std::filesystem::path& inFile);

// The terms of UTF-8 text: one per non-blank line, white space collapsed.
// `name` names the input in the message for text that is not UTF-8.
std::vector<std::string> terms(std::string_view in, const std::string& name);

}  // namespace WordListCommand

}  // namespace auren
