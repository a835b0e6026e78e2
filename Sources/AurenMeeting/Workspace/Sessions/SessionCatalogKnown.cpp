/*
 * Answers whether a session ID exists under a root folder, going by each folder's name first and
 * by the ID in its manifest second. A manifest gives one of three answers, and one that could not
 * be judged turns a final no into no answer, while a match in any folder still gives yes.
 */
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionCatalog {

namespace {

// All `hasSession` decodes of a manifest.
struct KnownSessionManifestID {
    std::string id;
};

void fromJSON(const JSONReader& reader, KnownSessionManifestID& value) { value.id = reader.required<std::string>("id"); }

enum class KnownSessionAnswer { matches, differs, unsure };

// What a folder's manifest says about `foldedID`.
KnownSessionAnswer knownSessionManifestAnswer(const std::filesystem::path& folder, const std::string& foldedID,
                                              const SystemEnv& env) {
    const std::filesystem::path manifest = SessionPaths::manifest(folder);
    struct stat status {};
    if (::lstat(manifest.c_str(), &status) != 0) {
        // A missing manifest is a definite no; another error, such as a refused permission, leaves
        // the question open.
        return errno == ENOENT || errno == ENOTDIR ? KnownSessionAnswer::differs : KnownSessionAnswer::unsure;
    }
    if (!S_ISREG(status.st_mode)) return KnownSessionAnswer::differs;
    if (status.st_size > knownSessionManifestLimit) return KnownSessionAnswer::unsure;
    try {
        const auto bytes = AtomicFile::readIfPresent(manifest, knownSessionManifestLimit, env);
        // The file was there a moment ago and is gone now, so the folder may be changing and is
        // not counted as a no.
        if (!bytes) return KnownSessionAnswer::unsure;
        const auto recorded = AurenJSON::decode<KnownSessionManifestID>(*bytes);
        return Unicode::caseFolded(recorded.id) == foldedID ? KnownSessionAnswer::matches : KnownSessionAnswer::differs;
    } catch (...) {
        return KnownSessionAnswer::unsure;
    }
}

}  // namespace

std::optional<bool> hasSession(const std::string& sessionID, const std::filesystem::path& root, const SystemEnv& env) {
    const auto folders = Steps::listedSessionFolders(root);
    if (!folders) return std::nullopt;
    const std::string foldedID = Unicode::caseFolded(sessionID);
    bool unsure = false;
    for (const auto& folder : *folders) {
        // The name needs no file read, so a folder whose manifest is damaged is still found by it.
        if (Unicode::caseFolded(SessionPaths::stem(folder.filename().string())) == foldedID) return true;
        switch (knownSessionManifestAnswer(folder, foldedID, env)) {
            case KnownSessionAnswer::matches: return true;
            case KnownSessionAnswer::differs: break;
            case KnownSessionAnswer::unsure: unsure = true; break;
        }
    }
    // Folders answering differs, unsure, differs give nothing; had the third matched, the loop
    // would have returned true despite the second.
    if (unsure) return std::nullopt;
    return false;
}

}  // namespace auren::SessionCatalog
