#pragma once

#include <filesystem>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"

namespace auren {

// Which folder a session path named when an edit began (device and inode),
// so that the edit can refuse to write once the path names another folder:
// a session moved away with another folder put at its path. Nothing but the
// identity is compared, so a folder moved away and back is still the same.
struct SessionFolderIdentity {
    FileIdentity folder;

    explicit SessionFolderIdentity(FileIdentity folder) : folder(folder) {}
    // Opens the session folder (without following links) and records its identity.
    explicit SessionFolderIdentity(const std::filesystem::path& session, const SystemEnv& env);

    // Opens the folder again and compares; another folder is "This
    // meeting's folder was moved or replaced; try again.". Errors of
    // opening the folder pass through.
    void verify(const std::filesystem::path& session, const SystemEnv& env) const;

    bool operator==(const SessionFolderIdentity&) const = default;
};

}  // namespace auren
