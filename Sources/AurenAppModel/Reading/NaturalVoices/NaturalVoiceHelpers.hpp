#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class NaturalVoiceHelperChild;

// The registry of the natural-voice helpers that run and the scratch
// folders in use, so that the app's termination stops every helper and
// removes every folder, and no helper starts after it. It holds the
// helpers' handles, never bare pids. Safe from any thread: its lock is held
// only to read or change its sets; folders are made and removed and signals
// sent outside it.
class NaturalVoiceHelpers {
public:
    // The app's one registry.
    static NaturalVoiceHelpers& shared();

    explicit NaturalVoiceHelpers(SystemEnv env) : env_(std::move(env)) {}
    NaturalVoiceHelpers(const NaturalVoiceHelpers&) = delete;
    NaturalVoiceHelpers& operator=(const NaturalVoiceHelpers&) = delete;

    // Runs `make`, which creates a scratch folder, and registers the folder.
    // Throws CancellationError without running `make` once stopped for
    // good; a folder made while that happened is removed, never registered,
    // and CancellationError thrown. An error of `make` passes unchanged.
    std::filesystem::path makeFolder(const std::function<std::filesystem::path()>& make);
    // A folder of the registry was removed by its render.
    void forgetFolder(const std::filesystem::path& folder);

    void add(const std::shared_ptr<NaturalVoiceHelperChild>& child);
    void remove(const std::shared_ptr<NaturalVoiceHelperChild>& child);

    // Sends SIGTERM to every registered helper that still runs, removes
    // every registered folder (failures dropped) and empties both sets;
    // with `ending` no folder is handed out from then on. Returns the pids
    // of the helpers taken, ascending.
    std::vector<std::int32_t> stopAll(bool ending);

    bool isStopped() const;
    std::set<std::filesystem::path> folders() const;
    std::size_t helperCount() const;

    // Removes a scratch folder without following links; throws the file
    // layer's error.
    static void removeFolder(const std::filesystem::path& folder, const SystemEnv& env);
    const SystemEnv& env() const noexcept { return env_; }

private:
    const SystemEnv env_;
    mutable Mutex mutex_;
    std::set<std::shared_ptr<NaturalVoiceHelperChild>> children_ AUREN_GUARDED_BY(mutex_);
    std::set<std::filesystem::path> folders_ AUREN_GUARDED_BY(mutex_);
    bool stopped_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
