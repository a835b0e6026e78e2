#include "AurenCore/TextRepair/TidyModel.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/TextRepair/TidyModelName.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"

namespace auren::TidyModel {

namespace fs = std::filesystem;

namespace {

// Whether another open file holds the install lock under `root`. The probe
// opens the lock file read-only, never through a symbolic link, never
// creating it and without blocking (a FIFO there must not hang the caller),
// then tries a shared lock without waiting: only an installer's exclusive
// lock makes that attempt fail with EWOULDBLOCK. Every other failure reads as
// not held.
bool lockIsHeld(const fs::path& root, const SystemEnv& env) {
    const int fd = ::open(lockFile(root).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = false;
    if (env.files.lock(fd, LOCK_SH | LOCK_NB) == 0) {
        env.files.lock(fd, LOCK_UN);
    } else {
        held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

}  // namespace

fs::path root(const Environment& environment) {
    const auto it = environment.find("AUREN_TIDY_MODELS_DIR");
    if (it != environment.end() && !it->second.empty()) return AurenPaths::resolveOverride(it->second, environment);
    return AurenPaths::supportRoot(environment) / "Models" / "tidy";
}

fs::path root() { return root(processEnvironment()); }

fs::path file(const fs::path& root) { return root / std::string(fileName); }
fs::path partialFile(const fs::path& root) { return root / (std::string(fileName) + ".download"); }
fs::path copyFile(const fs::path& root) { return root / (std::string(fileName) + ".copy"); }
fs::path lockFile(const fs::path& root) { return root / ".install.lock"; }
fs::path recordFile(const fs::path& root) { return root / "installed.json"; }

namespace {

// The file a record names under `root`: its own name when that is one the
// installer could have given (never a path, a hidden file or a name of the
// folder's own files), else the pinned file.
fs::path tidyRecordedFile(const fs::path& root, const TidyModelRecord& record) {
    if (record.fileName && TidyModelName::installedFileName(*record.fileName) == *record.fileName) {
        return root / *record.fileName;
    }
    return file(root);
}

}  // namespace

DeepModelStatus status(const fs::path& root, const SystemEnv& env) {
    const auto record = TidyModelRecord::read(root);
    if (record && record->describes(tidyRecordedFile(root, *record))) return DeepModelStatus::installed;
    return lockIsHeld(root, env) ? DeepModelStatus::downloading : DeepModelStatus::notInstalled;
}

fs::path installedFile(const fs::path& root) {
    try {
        if (const auto record = TidyModelRecord::read(root)) return tidyRecordedFile(root, *record);
    } catch (...) {
    }
    return file(root);
}

std::string installedName(const fs::path& root) {
    try {
        const auto record = TidyModelRecord::read(root);
        if (record && !record->name.empty()) return record->name;
    } catch (...) {
    }
    return std::string(displayName);
}

void requirePinnedDigest() {
    if (sha256.empty()) {
        throw AurenError::unavailable("Cannot install " + std::string(fileName) +
                                      ": this build of Murmel has no pinned SHA-256 digest to verify it against.");
    }
}

}  // namespace auren::TidyModel
