#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// A reading's cache folder (its manifest, source text and parts), which no
// process ever sees half made: it is built under a staging name beside its
// final one, ".auren-init-<key>-<UUID>", and moved there with one exclusive
// rename. Callers hold the reading's directory lock.
namespace ReadingCache {

// The steps of a creation, in their order; each is reported to the fault
// hook once done.
enum class Step { directory, parts, source, manifest };

// What a creation makes.
struct Creation {
    // The cache folder.
    std::string directory;
    // The script text the reading is made from, as source.txt.
    std::string source;
    // The new reading's manifest, saved as manifest.json.
    ReadingManifest manifest;
    // Told each step once done; a throw aborts the creation there.
    std::function<void(Step)> fault;
};

// Creates the cache folder (0700) with source.txt, an empty parts folder and
// manifest.json. Every failure after the staging folder was made removes it
// and is thrown unchanged; a taken final name is invalidInput "A reading
// already exists at <path>. Use --resume to continue it.", other failures
// io "Could not create the reading cache <path>: <error>".
void create(const SystemEnv& env, const Creation& creation);

// Removes, beside `directory`, the staging folders of this process's user
// whose creations did not finish and whose reading nobody has locked (this
// reading's own at once: its caller holds that lock). Never fails.
void sweep(const SystemEnv& env, const std::string& directory);

// Removes, beside `directory`, the cache folders of this user named by a
// UUID (the readings made without an output) that `superseded` says the
// reading in `directory` replaces, each while holding its lock; a folder
// whose reading is locked, or whose check throws, stays. Never fails.
void removeSuperseded(const SystemEnv& env, const std::string& directory,
                      const std::function<bool(const std::string& folder)>& superseded);

// Whether the name is a cache folder's: a UUID's text, or "Output-" and 16
// lower-case hexadecimal digits.
bool isCacheName(std::string_view name);

// Removes a cache-named folder of this user that holds nothing but what an
// unfinished creation leaves (source.txt, an empty parts folder, temporary
// manifest files); true when it was removed. Never fails.
bool removeAbandoned(const SystemEnv& env, const std::string& directory);

// The reading key in a staging folder's name, none for any other name.
std::optional<std::string> stagingKey(std::string_view name);

}  // namespace ReadingCache

}  // namespace auren
