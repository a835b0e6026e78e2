// The identity of a session folder and the speaker lock taken only while the
// session path still names that folder.

#include "AurenStorage/Session/SessionFolderIdentity.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"

namespace auren {

namespace {

FileIdentity identityAt(const std::filesystem::path& session) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session);
    return FileIdentity::of(folder.get());
}

}  // namespace

SessionFolderIdentity::SessionFolderIdentity(const std::filesystem::path& session) : folder(identityAt(session)) {}

void SessionFolderIdentity::verify(const std::filesystem::path& session) const {
    if (identityAt(session) != folder) {
        throw AurenError::invalidInput("This meeting's folder was moved or replaced; try again.");
    }
}

SessionArchive::VerifiedSpeakerLock SessionArchive::takeVerifiedSpeakerLock(const std::filesystem::path& session,
                                                                            const SessionFolderIdentity& identity,
                                                                            std::chrono::nanoseconds timeout) {
    identity.verify(session);
    VerifiedSpeakerLock held;
    held.folder = SessionLockFile::openSessionFolder(session);
    auto lock = SessionLockFile::acquire(".speakers.lock", held.folder.get(), timeout);
    if (!lock) throw SpeakerLockBusy();
    held.lock = std::move(*lock);
    // The folder may have been swapped while the lock was waited for.
    try {
        identity.verify(session);
    } catch (...) {
        SessionLockFile::unlockAndClose(std::move(held.lock));
        throw;
    }
    return held;
}

}  // namespace auren
