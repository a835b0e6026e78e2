// The identity of a session folder, checked again before work on the folder.

#include "AurenStorage/Session/SessionFolderIdentity.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"

namespace auren {

namespace {

FileIdentity identityAt(const std::filesystem::path& session, const SystemEnv& env) {
    // The identity is taken from the open descriptor, so it belongs to the very folder that passed
    // openSessionFolder's checks.
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    return FileIdentity::of(folder.get());
}

}  // namespace

SessionFolderIdentity::SessionFolderIdentity(const std::filesystem::path& session, const SystemEnv& env)
    : folder(identityAt(session, env)) {}

// Keeps no descriptor open afterwards, so the result holds only for the moment of the call; call
// it right before the work it protects.
void SessionFolderIdentity::verify(const std::filesystem::path& session, const SystemEnv& env) const {
    if (identityAt(session, env) != folder) {
        throw AurenError::invalidInput("This meeting's folder was moved or replaced; try again.");
    }
}

}  // namespace auren
