#pragma once

#include <filesystem>
#include <string>

#include "AurenStorage/Models/ModelInstallLock.hpp"

namespace auren::NaturalVoiceModels {

// One natural-voice install lock held by this process: the model kit's
// exclusive flock on a lock file (0600, never through a link), tried 20
// times 50 ms apart, held until the object goes away or `release`. Letting
// go deletes the lock file while it is still this lock's, so that an
// install, failed or finished, leaves no lock file behind.
class InstallLock {
public:
    static constexpr const char* cannotOpen = "Cannot open the natural voices' install lock.";

    // AurenError::io `cannotOpen` when the file cannot be opened;
    // AurenError::unavailable `refusal` when another holds it after every
    // try; CancellationError when the waiting's token stops a pause.
    InstallLock(const std::filesystem::path& lockFile, const std::string& refusal,
                const ModelInstallLock::Waiting& waiting);

    ~InstallLock() { release(); }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    void release() noexcept { lock_.releaseRemoving(); }

private:
    ModelInstallLock lock_;
};

}  // namespace auren::NaturalVoiceModels
