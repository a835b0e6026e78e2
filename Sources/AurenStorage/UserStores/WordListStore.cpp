/*
 * Loads, changes and saves the word list as one JSON file. A change runs through withLock, which
 * takes the lock and clears old temporaries, then loads the list, lets the caller change a copy
 * and writes that copy only if it differs. The stamp and the changed list are handed back only
 * when all of this has succeeded. Loading and stamping on their own take no lock.
 */
#include "AurenStorage/UserStores/WordListStore.hpp"

#include <sys/stat.h>

#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/UserStores/StoreTemporaries.hpp"

namespace auren {

namespace {

// The list's own decoding refuses a newer schema with its own message; any
// other fault means the file is not a word list. Messages name "words.json"
// whatever the store's file is called.
WordList decodeList(std::string_view bytes) {
    try {
        return AurenJSON::decode<WordList>(bytes);
    } catch (const AurenError&) {
        throw;
    } catch (const JSONDecodingError&) {
        throw AurenError::invalidInput("words.json is damaged or was not written by Murmel.");
    }
}

}  // namespace

// Drops the last component of the canonical path. The lock, the sweep and the folder flush all use
// this result, so they agree on one folder.
std::filesystem::path WordListStore::folderOf(const std::filesystem::path& url) {
    const auto components = AtomicFile::canonicalComponents(url);
    return AtomicFile::pathFromComponents(components, components.size() - 1);
}

const std::string WordListStore::fileName = "words.json";

std::filesystem::path WordListStore::defaultURL() { return AurenPaths::supportRoot() / fileName; }

WordListStore::WordListStore(std::filesystem::path url, const SystemEnv& env) : url_(std::move(url)), env_(env) {}

WordList WordListStore::load() const {
    const std::optional<std::string> bytes = AtomicFile::readIfPresent(url_, maxBytes, env_);
    if (!bytes) return WordList();
    return decodeList(*bytes);
}

std::optional<WordListStore::Stamp> WordListStore::stamp() const noexcept {
    struct stat status {};
    // Any failure gives an absent stamp, not only a missing file, so absence alone does not prove
    // that there is no file.
    if (::lstat(url_.c_str(), &status) != 0) return std::nullopt;
    Stamp stamp;
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    const auto pair = [](const struct timespec& time) {
        return std::array<std::int64_t, 2>{static_cast<std::int64_t>(time.tv_sec),
                                           static_cast<std::int64_t>(time.tv_nsec)};
    };
    stamp.modified = pair(status.st_mtim);
    stamp.changed = pair(status.st_ctim);
    return stamp;
}

std::optional<WordListStore::Stamp> WordListStore::updateList(const std::function<void(WordList&)>& change,
                                                              WordList& list) const {
    std::optional<Stamp> after;
    withLock([&] {
        // Loaded again under the lock, so the change builds on what the last writer left. The
        // untouched copy is kept for the comparison below.
        const WordList before = load();
        WordList changed = before;
        // An exception here leaves before anything is written and before `list` is assigned.
        change(changed);
        if (changed == before) {
            // Nothing to write, but what a caller saw must be on disk.
            if (AtomicFile::entryType(url_, env_)) {
                AtomicFile::sync(url_, env_);
                AtomicFile::syncDirectory(folderOf(url_), env_);
            }
        } else {
            AtomicFile::write(AurenJSON::encode(changed, true), url_, 0600, env_);
        }
        // Still under the lock, so no other writer that honours it can replace the file between
        // the write and the stamp.
        after = stamp();
        list = std::move(changed);
    });
    return after;
}

void WordListStore::withLock(const std::function<void()>& body) const {
    const auto lock = FileLock::lockInPrivateFolder(folderOf(url_), "words.json.lock", "word list", env_);
    // Swept only once the lock is held, when no other writer using it can be in the middle of a
    // write. The lock object lives until this function ends, also when the body throws.
    StoreTemporaries::sweep(folderOf(url_), env_);
    body();
}

}  // namespace auren
