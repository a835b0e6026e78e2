// The speaker store's folders as wholes: listings of the per-run files,
// deletion of recognition results and voice data, and the purges.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStoreSupport.hpp"

namespace auren::SessionSpeakerStore {

using namespace support;

namespace {

// How long purgeVoiceFolders lets the speaker lock keep it waiting. The other functions here take
// no lock themselves.
constexpr std::chrono::seconds speakerLockTimeout{2};
constexpr std::string_view jsonExtension = ".json";

// Splits a folder into the run IDs its file names carry and one flag for everything else.
// "run-1.json" gives "run-1"; "a b.json", or a subfolder called "x.json", only sets `other`. The
// session is proved first, so that a missing session is not taken for an empty folder; when the
// listing itself yields nothing, the result is empty with `other` false.
FolderListing listPerRunFiles(const Path& session, const Path& folder, const SystemEnv& env) {
    proveSessionExists(session, env);
    FolderListing listing;
    const auto entries = AtomicFile::listFolder(folder, env);
    if (!entries) return listing;
    for (const auto& entry : *entries) {
        // The Finder's file would fail the test below and set `other`, although it holds no
        // session data.
        if (entry.name == ".DS_Store") continue;
        // The size test keeps a bare ".json" from producing an empty stem; such a file counts as
        // `other`.
        if (entry.type == S_IFREG && entry.name.ends_with(jsonExtension) && entry.name.size() > jsonExtension.size()) {
            const std::string stem = entry.name.substr(0, entry.name.size() - jsonExtension.size());
            if (SessionArchiveRules::validToken(stem)) {
                listing.runIDs.push_back(stem);
            } else {
                listing.other = true;
            }
        } else {
            listing.other = true;
        }
    }
    // Folder listings come in no promised order; sorting gives callers a stable one.
    std::sort(listing.runIDs.begin(), listing.runIDs.end());
    return listing;
}

bool removeVoiceFolders(const Path& session, bool recognition, const SystemEnv& env) {
    bool removed = removeBeneath(session, {"speakers", "voice"}, env);
    // The call stands to the left of || on purpose: with `removed` first, a deleted voice folder
    // would cut the expression short and leave the recognition folder in place.
    if (recognition) removed = removeBeneath(session, {"speakers", "recognition"}, env) || removed;
    return removed;
}

// Removes the temporary files (".<token>.tmp") an interrupted write left in
// "speakers/<folder>"; true when any was removed.
bool purgeLeftovers(const Path& session, const std::string& folder, const SystemEnv& env) {
    const auto entries = AtomicFile::listFolder(session / "speakers" / folder, env);
    if (!entries) return false;
    bool removed = false;
    for (const auto& entry : *entries) {
        const std::string& name = entry.name;
        // Five characters are the leading dot plus ".tmp", so a longer name has at least one
        // character between them.
        if (entry.type != S_IFREG || name.size() <= 5 || name.front() != '.' || !name.ends_with(".tmp")) continue;
        // Cuts out the middle: ".ab12.tmp" has 9 characters, so 4 are taken from position 1,
        // giving "ab12". A middle that is no token is left alone.
        if (!SessionArchiveRules::validToken(std::string_view(name).substr(1, name.size() - 5))) continue;
        removed = removeBeneath(session, {"speakers", folder, name}, env) || removed;
    }
    return removed;
}

}  // namespace

// Unlike listPerRunFiles, this drops names that do not fit without telling the caller.
std::vector<std::string> runIDs(const Path& session, const SystemEnv& env) {
    proveSessionExists(session, env);
    std::vector<std::string> ids;
    const auto entries = AtomicFile::listFolder(SessionPaths::runs(session), env);
    if (!entries) return ids;
    for (const auto& entry : *entries) {
        if (entry.type != S_IFREG || !entry.name.ends_with(jsonExtension)) continue;
        const std::string stem = entry.name.substr(0, entry.name.size() - jsonExtension.size());
        if (SessionArchiveRules::validToken(stem)) ids.push_back(stem);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

FolderListing voiceDataFiles(const Path& session, const SystemEnv& env) {
    return listPerRunFiles(session, SessionPaths::voiceDirectory(session), env);
}

FolderListing recognitionFiles(const Path& session, const SystemEnv& env) {
    return listPerRunFiles(session, SessionPaths::recognitionDirectory(session), env);
}

void deleteRecognition(const Path& session, const SystemEnv& env) {
    proveSessionExists(session, env);
    if (removeBeneath(session, {"speakers", "recognition"}, env)) log().info("Deleted session recognition results");
}

void deleteVoiceData(const Path& session, const SystemEnv& env) {
    proveSessionExists(session, env);
    if (removeBeneath(session, {"speakers", "voice"}, env)) log().info("Deleted session voice data");
}

bool purgeVoiceFolders(const Path& session, bool recognition, const SystemEnv& env) {
    std::optional<std::uint16_t> manifestType = AtomicFile::entryType(SessionPaths::manifest(session), env);
    // An absent manifest is an empty optional, which also differs from S_IFREG, so it takes this
    // branch too.
    if (manifestType != S_IFREG) {
        // Not a finished session: nobody labels its speakers, so no lock is needed.
        proveSessionExists(session, env);
        return removeVoiceFolders(session, recognition, env);
    }
    // The session is proved only once the lock is held, because it may have disappeared during the
    // wait.
    return SessionArchiveLocks::withSpeakerLock(session, speakerLockTimeout, env, [&] {
        proveSessionExists(session, env);
        return removeVoiceFolders(session, recognition, env);
    });
}

// Finished results stay: a name like "run-1.json" has neither the leading dot nor the ".tmp"
// ending.
bool purgeRecognitionLeftovers(const Path& session, const SystemEnv& env) {
    proveSessionExists(session, env);
    return purgeLeftovers(session, "recognition", env);
}

bool purgeVoiceDataLeftovers(const Path& session, const SystemEnv& env) {
    proveSessionExists(session, env);
    return purgeLeftovers(session, "voice", env);
}

}  // namespace auren::SessionSpeakerStore
