/*
 * Loads and saves the correction list as one JSON file and offers a locked read-change-write on
 * top. load and save take no lock themselves; updateLocked calls both inside the file's lock, so
 * that two updates cannot overwrite each other's changes.
 */
#include "AurenStorage/UserStores/CorrectionsFile.hpp"

#include <cerrno>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Vocabulary/CorrectionListJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenStorage/UserStores/StoreTemporaries.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::CorrectionsFile {

std::filesystem::path defaultURL() { return AurenPaths::supportRoot() / "corrections.json"; }

CorrectionList load(const std::filesystem::path& url, const SystemEnv& env) {
    const auto data = AtomicFile::readIfPresent(url, std::numeric_limits<std::int64_t>::max(), env);
    if (!data) return CorrectionList();
    const std::string name = AtomicFile::displayName(url);
    try {
        return CorrectionListJSON::decode(*data);
    } catch (const JSONDecodingError& error) {
        throw AurenError::invalidInput(name + " is damaged or was not written by Murmel (" +
                                       AtomicFile::describe(error) + ").");
    }
}

void save(const CorrectionList& list, const std::filesystem::path& url, const SystemEnv& env) {
    const auto components = AtomicFile::canonicalComponents(url);
    // A usable path needs at least a folder and a file name; the last component is cut off below
    // to get the folder.
    if (components.size() < 2) throw AurenError::invalidInput("Invalid file path.");
    const auto folder = AtomicFile::pathFromComponents(components, components.size() - 1);
    if (!FileLock::openCreatingFolders(folder, env)) {
        throw AurenError::io("Cannot create folder " + AtomicFile::displayName(folder) + ": " + systemReason(errno) +
                             ".");
    }
    AtomicFile::write(CorrectionListJSON::fileText(list), url, 0600, env);
}

void updateLocked(const std::filesystem::path& url, const std::function<void(CorrectionList&)>& body,
                  CorrectionList& after, const SystemEnv& env) {
    FileLock::withFileLock(url, env, [&] {
        // Runs under the lock, when no other updateLocked call for this file can be in the middle
        // of its save.
        StoreTemporaries::sweep(url.parent_path(), env);
        const CorrectionList before = load(url, env);
        CorrectionList changed = before;
        body(changed);
        // An unchanged list is not written, so a body that does nothing leaves the file untouched.
        if (!(changed == before)) save(changed, url, env);
        // Assigned last: when the load, the body or the save throws, the caller's `after` keeps
        // its old value.
        after = std::move(changed);
    });
}

}  // namespace auren::CorrectionsFile
