#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryFiles.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The Reading list on disk: `library.json` in the store folder and the text
// saved for each reading in `Documents/<id>.json`. It never writes over a
// list file it did not read itself, never loses an unreadable list (it is
// set aside under a new name), writes each file completely or not at all,
// and changes its files only under the Reading list's lock. Callable from
// any thread.
class ReadingLibraryStore {
public:
    // What a load found.
    struct Loaded {
        std::vector<ReadingEntry> entries;
        // One or two sentences for the user about what happened to the list.
        std::optional<std::string> notice;
        // The caller may save its list back through this store.
        bool writable = false;
        // The list cannot be read now; the caller loads again later.
        bool unavailable = false;

        bool operator==(const Loaded&) const = default;
    };

    using PlacedButNotFlushed = ReadingPlacedButNotFlushed;

    // The largest list a growing save writes (32 MiB), and the largest any
    // save writes and a load reads (64 MiB).
    static constexpr std::int64_t maximumBytes = 33'554'432;
    static constexpr std::int64_t largestList = 67'108'864;

    // Nothing is created on disk. `read` stands in for read(2) of the list.
    explicit ReadingLibraryStore(std::string folder, SystemEnv env,
                                 ReadingLibraryFiles::ReadStep read = {});

    // The store in "<support>/ReadingLibrary".
    static ReadingLibraryStore standard(const std::string& support, SystemEnv env);

    const std::string& folder() const noexcept { return folder_; }
    std::string indexURL() const { return folder_ + "/library.json"; }

    // Never throws: every failure is told in the result.
    Loaded load();
    // Writes the whole list; `growing` when the save adds entries. Refused
    // (AurenError unavailable) after a load that found a newer list.
    void save(const std::vector<ReadingEntry>& entries, bool growing);

    // Keeps a reading's text; never replaces one already saved for the id.
    void saveDocument(const ReadableDocument& document, const UUID& id);
    // The text saved for the reading, none when nothing was saved.
    std::optional<ReadableDocument> document(const UUID& id) const;
    bool hasDocument(const UUID& id) const;
    // Removes the reading's text and the leftovers of its unfinished writes.
    void removeDocument(const UUID& id);
    // Removes leftover temporary files of the list and the saved texts.
    void sweepTemporaries();

private:
    // What this store last knew of `library.json`.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    using Expected = std::variant<Unknown, Absent, ExclusivePublisher::FileIdentity>;

    Loaded setAside(const std::optional<ExclusivePublisher::FileIdentity>& read) AUREN_REQUIRES(lock_);
    std::vector<ReadingEntry> lenientEntries(const nlohmann::json& list) const;
    std::string documentsFolder() const { return folder_ + "/Documents"; }
    std::string documentPath(const UUID& id) const;

    const std::string folder_;
    const SystemEnv env_;
    const ReadingLibraryFiles::ReadStep read_;
    Mutex lock_;
    Expected expected_ AUREN_GUARDED_BY(lock_) = Unknown{};
    // The last load found a list of a newer version: a save would lose what
    // this version cannot read, so it is refused until a load finds another.
    bool newer_ AUREN_GUARDED_BY(lock_) = false;
};

}  // namespace auren
