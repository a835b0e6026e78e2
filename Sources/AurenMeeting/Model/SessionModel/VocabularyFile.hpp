#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The short-lived file that hands a meeting's vocabulary to its recorder
// ("auren-vocabulary-<session ID>.json" in the per-user temporary folder,
// written by the app just before it starts the recorder): one JSON object
// {"schemaVersion": 1, "strings": [...]}, other keys ignored.
namespace VocabularyFile {

// The largest file the reader takes.
inline constexpr std::int64_t maximumBytes = 1'048'576;

// Reads the regular file at `url` (absolute), checks that it is a vocabulary
// and only then deletes it, and returns its strings exactly as stored. A
// file that is not a vocabulary, is too large or cannot be read is refused
// and left in place, so a mistyped path never costs a user's file. Throws
// AurenError: invalidInput "The vocabulary file <path> does not exist.",
// "The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with
// strings).", or the checked reader's sentences for a file that is too
// large, a symbolic link or not a regular file; io when it cannot be opened
// or read. The file steps are those of `env`.
std::vector<std::string> consume(const std::filesystem::path& url, const SystemEnv& env);

}  // namespace VocabularyFile

}  // namespace auren
