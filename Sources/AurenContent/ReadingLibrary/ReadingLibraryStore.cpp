/*
 * Keeps the Reading list in one JSON file and the text of each reading in a file of its own. load
 * records in expected_ which list file it found, and save compares the file on disk with that
 * record before replacing it, so a list changed by someone else is not written over. Both hold
 * lock_ while they use expected_ and newer_. Changes to files run under ReadingLibraryLock, taken
 * after lock_ where both are needed; the documents share that same lock.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingFiles/ReadingFileError.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingIndex.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryLock.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

using LibraryIdentity = ExclusivePublisher::FileIdentity;

// Serves both as the notice that load returns and as the error that save throws.
constexpr std::string_view libraryNewerNotice =
    "The Reading list was saved by a newer Murmel; it is shown but not changed here.";

// The list file changed while it was being set aside.
struct LibraryReplaced {};

std::string libraryUnreadable(const std::string& why) {
    return "The Reading list could not be read (" + why + "); it is read again when you come back to this window.";
}

// The flags after the notice tell the outcomes apart: false and true here, true and false for a
// list that was read or newly started, false and false for one from a newer version or one that
// could not be set aside.
ReadingLibraryStore::Loaded libraryUnavailable(std::string notice) {
    return {{}, std::move(notice), false, true};
}

// Moves `from` to `to` without ever replacing a file there: an exclusive
// rename, or where the volume has none a second name and the first removed.
void libraryMoveAside(const SystemEnv& env, const std::string& from, const std::string& to) {
    // The exclusive rename fails when the target exists. Only the errors that mean the volume or
    // kernel lacks it lead to the fallback; an existing target is reported as a failure.
    if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // Making a second name also fails when the target exists, so nothing is replaced this way
        // either. If the first name then cannot be removed, the second is taken away again and the
        // list stays where it was.
        if (env.files.link(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
            if (env.files.remove(AT_FDCWD, from.c_str(), 0) == 0) return;
            error = errno;
            env.files.remove(AT_FDCWD, to.c_str(), 0);
        } else {
            error = errno;
        }
    }
    throw AurenError::io("Could not move " + from + " to " + to + ": " + systemReason(error));
}

// Creates the folder and its missing parents (0700); an existing folder is
// left as it is.
void libraryMakeFolder(const SystemEnv& env, const std::string& folder, const std::string& file) {
    RawFilePath::makeFolders(env.files, folder);
    if (RawFilePath::isDirectory(folder)) return;
    // The folder is still missing here, so it is tried once more, mainly for an errno to report.
    // That value is kept before the next check can change it; success without a folder to show for
    // it is reported as ENOTDIR.
    const int made = env.files.makeFolder(AT_FDCWD, RawFilePath::system(folder).c_str(), 0700);
    const int error = made == 0 ? ENOTDIR : errno;
    if (made == 0 && RawFilePath::isDirectory(folder)) return;
    throw AurenError::io("Could not save " + file + " in " + folder + ": " + systemReason(error));
}

}  // namespace

ReadingLibraryStore::ReadingLibraryStore(std::string folder, SystemEnv env, ReadingLibraryFiles::ReadStep read)
    : folder_(std::move(folder)), env_(std::move(env)), read_(std::move(read)) {}

ReadingLibraryStore ReadingLibraryStore::standard(const std::string& support, SystemEnv env) {
    return ReadingLibraryStore(support + "/ReadingLibrary", std::move(env));
}

// An early return for a list that cannot be reached or read leaves expected_ as it was, so a later
// save is still compared with the file last known.
ReadingLibraryStore::Loaded ReadingLibraryStore::load() {
    const MutexLock held(lock_);
    // Cleared on each load, so that saving works again once a list of a known version is in place.
    newer_ = false;
    const std::string index = indexURL();
    bool present = false;
    try {
        present = ReadingOutput::exists(index);
    } catch (const std::exception& error) {
        return libraryUnavailable(libraryUnreadable(error.what()));
    }
    if (!present) {
        // A missing file can mean a first start or a disconnected disk. Only the first may count
        // as an empty list, otherwise the next save would start a new one in the wrong place.
        if (const auto reason = ReadingOutput::unreachableReason(index)) {
            return libraryUnavailable("The Reading list is unavailable: " + *reason +
                                      ". Connect it; the list shows again when Murmel finds it.");
        }
        expected_ = Absent{};
        return {{}, std::nullopt, true, false};
    }
    std::string data;
    std::optional<LibraryIdentity> readIdentity;
    try {
        UniqueFD file = ReadingFileIO::openRegularFile(index, true);
        // One byte more than allowed is asked for: a file of exactly largestList bytes passes the
        // check below, while a larger one shows itself without being read whole.
        data = ReadingLibraryFiles::readUpTo(file.get(), largestList + 1, read_, index);
        // The identity comes from the descriptor that was read, not from the path, which may lead
        // to another file by now.
        readIdentity = LibraryIdentity::of(file.get());
    } catch (const std::exception& error) {
        return libraryUnavailable(libraryUnreadable(error.what()));
    }
    if (readIdentity) expected_ = *readIdentity;
    else expected_ = Absent{};
    if (static_cast<std::int64_t>(data.size()) > largestList) return setAside(readIdentity);

    nlohmann::json parsed;
    std::optional<std::int64_t> schemaVersion;
    try {
        parsed = AurenJSON::parse(data);
        // Kind and version are read on their own before the entries, so a newer list is recognized
        // even when its entries no longer fit this version. A file of another kind, or without a
        // version, is set aside.
        const JSONReader marker(parsed);
        marker.object();
        const auto kind = marker.optional<std::string>("kind");
        schemaVersion = marker.optional<std::int64_t>("schemaVersion");
        if (kind != std::string(ReadingIndex::currentKind) || !schemaVersion) return setAside(readIdentity);
    } catch (const std::exception&) {
        return setAside(readIdentity);
    }
    if (*schemaVersion > ReadingIndex::currentSchemaVersion) {
        // Blocks save, since writing back only the entries understood here would lose the rest.
        newer_ = true;
        return {lenientEntries(parsed), std::string(libraryNewerNotice), false, false};
    }
    try {
        // Unlike lenientEntries, this decodes the list as a whole: one entry that fails sends the
        // file aside, where nothing in it is lost.
        auto decoded = JSONReader(parsed).decode<ReadingIndex>();
        return {std::move(decoded.entries), std::nullopt, true, false};
    } catch (const std::exception&) {
        return setAside(readIdentity);
    }
}

// Runs within load, which already holds lock_, so it changes expected_ without taking the lock
// itself.
ReadingLibraryStore::Loaded ReadingLibraryStore::setAside(const std::optional<LibraryIdentity>& read) {
    const std::string index = indexURL();
    // The stamp is exact only to the second. A second file set aside within the same second finds
    // its name taken, and the move then fails instead of replacing the first.
    const std::string asideName = "library.json.unreadable-" + ReadingLibraryFiles::stamp(env_.wallNow());
    try {
        ReadingLibraryLock::run(env_, folder_, index, [&] {
            if (!read) throw LibraryReplaced{};
            const auto now = LibraryIdentity::lookup(RawFilePath::system(index));
            // Between the read and the lock another process may have saved a good list. Comparing
            // identities under the lock keeps that one from being moved away. LibraryReplaced is
            // no std::exception, so it passes the general handler and reaches its own.
            if (!now || !(*now == *read)) throw LibraryReplaced{};
            libraryMoveAside(env_, RawFilePath::system(index), RawFilePath::system(folder_ + "/" + asideName));
        });
    } catch (const LibraryReplaced&) {
        expected_ = Unknown{};
        return libraryUnavailable(
            "The Reading list changed while it was read; it is read again when you come back to this window.");
    } catch (const std::exception& error) {
        expected_ = Unknown{};
        return {{},
                "The Reading list could not be read and could not be set aside (" + std::string(error.what()) +
                    "); readings made now are not kept in it after Murmel quits.",
                false,
                false};
    }
    // The path is now empty, so the next save expects no file there and creates a new list.
    expected_ = Absent{};
    return {{},
            "The Reading list could not be read; it was kept as " + asideName +
                " and a new list was started. The audio files are still in their folder.",
            true,
            false};
}

// Each entry is decoded on its own, so one that fails costs only itself: of five entries with one
// unknown shape, four are shown. A list without an array of entries gives none.
std::vector<ReadingEntry> ReadingLibraryStore::lenientEntries(const nlohmann::json& list) const {
    std::vector<ReadingEntry> entries;
    const auto found = list.find("entries");
    if (found == list.end() || !found->is_array()) return entries;
    for (const auto& element : *found) {
        try {
            entries.push_back(JSONReader(element).decode<ReadingEntry>());
        } catch (const std::exception&) {
        }
    }
    return entries;
}

void ReadingLibraryStore::save(const std::vector<ReadingEntry>& entries, bool growing) {
    const MutexLock held(lock_);
    if (newer_) throw AurenError::unavailable(std::string(libraryNewerNotice));
    const std::string index = indexURL();
    // Checked before folders are made, because with the disk away they would be created in the
    // place where it is normally mounted.
    if (const auto reason = ReadingOutput::unreachableReason(index))
        throw AurenError::unavailable("The Reading list's folder is unavailable: " + *reason + ".");
    const std::string data = ReadingJSON::encoded(nlohmann::json(ReadingIndex{
        std::string(ReadingIndex::currentKind), ReadingIndex::currentSchemaVersion, entries}));
    // The size is checked before anything on disk changes, and a list of exactly the limit is
    // saved. When the list is not growing, the limit is the largest size that load accepts, so
    // such a file is not set aside for its size later.
    const std::int64_t limit = growing ? maximumBytes : largestList;
    if (static_cast<std::int64_t>(data.size()) > limit) {
        throw AurenError::io("The Reading list is too large to save (" + std::to_string(data.size()) +
                             " bytes; at most " + std::to_string(limit) + "). Delete some readings.");
    }
    libraryMakeFolder(env_, folder_, "library.json");
    const Expected expected = expected_;
    std::optional<LibraryIdentity> placed;
    try {
        // The comparison and the write share one hold of the lock, so no other writer that takes
        // it can change the list in between.
        ReadingLibraryLock::run(env_, folder_, index, [&] {
            if (!std::holds_alternative<Unknown>(expected)) {
                const auto now = LibraryIdentity::lookup(RawFilePath::system(index));
                const auto* known = std::get_if<LibraryIdentity>(&expected);
                // A known identity needs the same file to be there still, so a deleted list counts
                // as changed. With Absent, the path must still be empty.
                const bool same = known != nullptr ? (now && *now == *known) : !now;
                if (!same) {
                    throw AurenError::unavailable(
                        "The Reading list at " + index +
                        " is not the one Murmel read (another disk may be connected at that place, or another copy "
                        "of Murmel changed it); it is not written over. Quit and open Murmel again to read it.");
                }
            }
            try {
                placed = ReadingLibraryFiles::write(env_, data, index, false);
            } catch (const PlacedButNotFlushed& unflushed) {
                // The new list is already in place although the save is reported as failed. Its
                // identity is noted so that the handler below can record it.
                placed = unflushed.identity;
                throw;
            }
            // Every writer of the list holds this lock: another list's
            // temporary file here is a killed save's, whichever command it was.
            try {
                ReadingLibraryFiles::removeTemporaries(env_, folder_,
                                                       [](const std::string& name) { return name == "library.json"; });
            } catch (const std::exception&) {
            }
        });
    } catch (...) {
        // Without this, a retry after a failed folder flush would take the store's own file for a
        // foreign one and refuse to save. If nothing was placed, the old record still holds.
        if (placed) expected_ = *placed;
        throw;
    }
    expected_ = *placed;
}

std::string ReadingLibraryStore::documentPath(const UUID& id) const {
    return documentsFolder() + "/" + id.uuidString() + ".json";
}

// The text is encoded before the lock is taken, which keeps the hold short. The write is
// exclusive, so a second save under the same id throws and leaves the first text as it was.
void ReadingLibraryStore::saveDocument(const ReadableDocument& document, const UUID& id) {
    const std::string folder = documentsFolder();
    const std::string path = documentPath(id);
    if (const auto reason = ReadingOutput::unreachableReason(path))
        throw AurenError::unavailable("The folder of the saved texts is unavailable: " + *reason + ".");
    libraryMakeFolder(env_, folder, id.uuidString() + ".json");
    const std::string data = ReadingJSON::encoded(nlohmann::json(document));
    ReadingLibraryLock::run(env_, folder_, indexURL(), [&] { ReadingLibraryFiles::write(env_, data, path, true); });
}

// No lock is taken: write gives a text its final name only once it is complete, so a reader finds
// the whole text or none. A text that cannot be decoded throws and is left where it is.
std::optional<ReadableDocument> ReadingLibraryStore::document(const UUID& id) const {
    const std::string path = documentPath(id);
    std::string data;
    try {
        UniqueFD file = ReadingFileIO::openRegularFile(path, true);
        // Texts have no size limit here, unlike the list.
        data = ReadingLibraryFiles::readUpTo(file.get(), std::numeric_limits<std::int64_t>::max(), read_, path);
    } catch (const ReadingFileError& error) {
        // Only a missing file can lead to an empty result, and then only if its place can be
        // reached. Other failures go to the caller, so an unplugged disk is not taken for a text
        // that was never saved.
        if (error.code != ENOENT) throw;
        if (const auto reason = ReadingOutput::unreachableReason(path))
            throw AurenError::unavailable("The text saved for this reading is unavailable: " + *reason + ".");
        return std::nullopt;
    }
    return AurenJSON::decode<ReadableDocument>(data);
}

// False covers every failure of stat, such as a disconnected disk or a folder without access, so
// it does not prove that the text is gone; document tells those cases apart.
bool ReadingLibraryStore::hasDocument(const UUID& id) const {
    struct stat status {};
    return ::stat(RawFilePath::system(documentPath(id)).c_str(), &status) == 0;
}

void ReadingLibraryStore::removeDocument(const UUID& id) {
    const std::string folder = documentsFolder();
    const std::string path = documentPath(id);
    // Comes before the folder check, since a disconnected disk would otherwise look like a text
    // already removed.
    if (const auto reason = ReadingOutput::unreachableReason(path))
        throw AurenError::unavailable("The folder of the saved texts is unavailable: " + *reason + ".");
    if (!ReadingOutput::exists(folder)) return;
    const std::string target = id.uuidString() + ".json";
    ReadingLibraryLock::run(env_, folder_, indexURL(), [&] {
        // A file already gone counts as removed, so the call can be repeated.
        if (env_.files.remove(AT_FDCWD, RawFilePath::system(path).c_str(), 0) != 0 && errno != ENOENT)
            throw AurenError::io("Could not remove " + path + ": " + systemReason(errno));
        // An interrupted save may have left part or all of the same text in a temporary file,
        // which must go with it. The exact name keeps other readings' files out.
        ReadingLibraryFiles::removeTemporaries(env_, folder, [&](const std::string& name) { return name == target; });
    });
}

// A best-effort clean-up: errors are dropped, so it does not stop the caller. Taking the lock
// ensures that the temporary files found belong to no running save.
void ReadingLibraryStore::sweepTemporaries() {
    try {
        if (!ReadingOutput::exists(folder_)) return;
        ReadingLibraryLock::run(env_, folder_, indexURL(), [&] {
            // The two folders have separate handlers, so trouble in the first does not keep the
            // second from being cleared.
            try {
                ReadingLibraryFiles::removeTemporaries(env_, folder_,
                                                       [](const std::string& name) { return name == "library.json"; });
            } catch (const std::exception&) {
            }
            try {
                ReadingLibraryFiles::removeTemporaries(env_, documentsFolder(), [](const std::string& name) {
                    // The ending ".json" has five characters, so something must come before it,
                    // and that must be a UUID. "<UUID>.json" is accepted while "notes.json" is
                    // left alone.
                    return name.size() > 5 && name.ends_with(".json") && UUID::parse(name.substr(0, name.size() - 5));
                });
            } catch (const std::exception&) {
            }
        });
    } catch (const std::exception&) {
    }
}

}  // namespace auren
