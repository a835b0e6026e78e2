#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingLibrary/Deletion/ReadingRemoval.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::ReadingLibrary {

// What deleting a reading's files left.
struct DeleteResult {
    // None when every file of the reading is gone (or was never there);
    // otherwise the sentences for the user, ending in "Try Delete again."
    // or "then Delete again.". The caller keeps the entry then.
    std::optional<std::string> problem;
    // A file of the reading still set aside, for the entry's `outputAside`.
    std::optional<std::string> aside;
    // A note for the user, only without a problem.
    std::optional<std::string> note;

    bool operator==(const DeleteResult&) const = default;
};

// One reading to delete from the Reading list.
struct DeleteRequest {
    ReadingEntry entry;
    // The Readings folder, which holds the render cache folders.
    std::optional<std::string> readingsRoot;
    // The Reading list's store, which holds the saved text.
    ReadingLibraryStore& store;
    TrashStep trash;
    // Asked before each 1 MiB read of a digest.
    std::function<bool()> isCancelled = [] { return false; };
};

// Removes everything the reading left on disk that is provably its own:
// the finished audio book (to the Trash), a partly written one, files an
// earlier Delete set aside, join leftovers beside the output, the render
// cache folder and the saved text. Holds the reading directory lock of the
// render cache folder throughout; a render in another process is reported,
// never waited for. Never throws.
DeleteResult deleteFiles(const SystemEnv& env, const DeleteRequest& request);

// Whether `path` is a render cache folder made by the app: "Output-" and 16
// lower-case hexadecimal digits directly inside the Readings folder.
bool isRenderCache(const std::string& path, const std::string& readingsRoot);

// Where earlier Deletes and publications may have set the output aside, in
// the order they are cleared: ".auren-delete-<id>/<name>",
// ".auren-delete-<id>.partial/<name>", the publication aside, then the
// entry's `outputAside`. Empty without an output.
std::vector<std::string> asideCandidates(const ReadingEntry& entry);

// Whether a render may have joined its parts (and left join files beside
// the output): its manifest cannot be read, or every part is complete.
// False when the cache folder is not there.
bool mayHaveJoined(const std::string& cache);

}  // namespace auren::ReadingLibrary
