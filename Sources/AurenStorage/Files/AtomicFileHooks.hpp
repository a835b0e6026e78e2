#pragma once

// The storage layer's seams for a test harness. Only the storage layer's own
// .cpp files and tests include this header; the system itself never binds
// a hook.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"

namespace auren {

namespace AtomicFile {

// The two points of a verified removal at which a harness may change the folder.
enum class HandOffRemovalStage { beforeMove, beforeUnlink };

}  // namespace AtomicFile

// Seams through which a test harness injects failures into the file layer and
// observes its durability steps. They travel in the environment a caller
// passes (FileSteps::hooks, read through AtomicFile::hooksOf), to whichever
// thread the work runs on.
struct FileHooks {
    // Records every injectable step and makes the chosen ones fail.
    FaultPlan* faultPlan = nullptr;
    // Counts successful file and folder flushes.
    FileSyncCounter* fileSyncCounter = nullptr;
    // Every folder flush fails with the reason "simulated failure".
    bool failFolderSync = false;
    // `append` writes at most this many bytes, then fails.
    std::optional<std::int64_t> appendFailureAfterBytes{};
    // Called during a verified removal before the move aside and before the unlink.
    std::function<void(AtomicFile::HandOffRemovalStage, const std::filesystem::path& folder)> handOffRemovalHook{};
    // Called with the path of each folder just before a folder chain creates it.
    std::function<void(const std::filesystem::path& folder)> beforeFolderCreate{};
    // Makes the exclusive rename, and the exchange of two entries, behave as
    // on a file system without them (EINVAL), so that their fallbacks run:
    // link and unlink, or for a folder look first, then rename.
    bool exclusiveRenameUnsupported = false;
    // Makes a call of a replacing or in-place write fail with the error
    // number it returns (0: the call goes ahead): "create <name>" (the
    // temporary file), "write <name>" (its bytes, or the bytes written in
    // place) and "rename <name>"; likewise the reading of a checked file,
    // "read <name>". Unlike the fault plan's steps these are not numbered, so
    // binding it leaves every step number as it was.
    std::function<int(const std::string& call)> failCall{};
};

namespace AtomicFile {

using Hooks = FileHooks;

// The error number `hooksOf(env).failCall` gives `call`; 0 when unset.
int failedCall(const std::string& call, const SystemEnv& env);

// The hooks `env` carries (its files.hooks); all unset when it carries none.
const FileHooks& hooksOf(const SystemEnv& env) noexcept;

}  // namespace AtomicFile

}  // namespace auren
