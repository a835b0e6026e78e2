#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "AurenStorage/Files/FaultPlan.hpp"

namespace auren::AtomicFile {

// The two points of a verified removal at which a harness may change the folder.
enum class HandOffRemovalStage { beforeMove, beforeUnlink };

// Seams through which a test harness injects failures into the file layer and
// observes its durability steps. The system itself never binds them; a
// binding holds for the thread that made it (see HookScope).
struct Hooks {
    // Records every injectable step and makes the chosen ones fail.
    FaultPlan* faultPlan = nullptr;
    // Counts successful file and folder flushes.
    FileSyncCounter* fileSyncCounter = nullptr;
    // Every folder flush fails with the reason "simulated failure".
    bool failFolderSync = false;
    // `append` writes at most this many bytes, then fails.
    std::optional<std::int64_t> appendFailureAfterBytes{};
    // Called during a verified removal before the move aside and before the unlink.
    std::function<void(HandOffRemovalStage, const std::filesystem::path& folder)> handOffRemovalHook{};
    // Called with the path of each folder just before a folder chain creates it.
    std::function<void(const std::filesystem::path& folder)> beforeFolderCreate{};
    // Makes the exclusive rename behave as on a file system without it
    // (EINVAL), so that the link-and-unlink path runs.
    bool exclusiveRenameUnsupported = false;
};

// The hooks bound on the calling thread; all unset when nothing is bound.
const Hooks& hooks() noexcept;

// Binds `hooks` on the constructing thread until destroyed, then restores the
// previous binding. Bound values replace the previous binding as a whole.
class HookScope {
public:
    explicit HookScope(Hooks hooks);
    ~HookScope();
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    Hooks hooks_;
    const Hooks* previous_;
};

}  // namespace auren::AtomicFile
