#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLockCalls.hpp"

// The machine-wide job lock: one final transcript, summary, echo analysis or
// audio clean-up at a time. Its file, "deep-transcription.lock" in the
// support folder, holds the record of the last taker; only the flock on it
// tells whether it is held.
namespace auren::DeepTranscriptionLock {

// The record a taker writes into the lock file.
struct Holder {
    std::int32_t pid = 0;
    std::string sessionID;
    bool force = false;
    std::optional<std::string> kind;  // "summary", "echo", "audioCleanup"; none for a final transcript

    static constexpr const char* summaryKind = "summary";
    static constexpr const char* echoKind = "echo";
    static constexpr const char* audioCleanupKind = "audioCleanup";

    // What kind of job holds the lock, by the exact kind text.
    bool isSummary() const { return kind == summaryKind; }
    bool isEcho() const { return kind == echoKind; }
    // A final transcript: no kind at all.
    bool isDeepPass() const { return !kind.has_value(); }

    bool operator==(const Holder&) const = default;
};

// Free, or held with the holder's record when it could be read.
struct State {
    bool held = false;
    std::optional<Holder> holder;  // only when held

    static State free() { return {}; }
    static State heldBy(std::optional<Holder> holder) { return {true, std::move(holder)}; }

    // Held by a final transcript; a held lock whose record cannot be read
    // counts as one too.
    bool isDeepPass() const { return held && (!holder || holder->isDeepPass()); }

    bool operator==(const State&) const = default;
};

// What a taker reports when another job keeps the lock for its whole wait.
inline constexpr const char* busyMessage =
    "Another final transcript, meeting summary or echo analysis is running on this computer; try again when it ends.";

// The lock held by a successful take, until `release` or destruction; given
// back through the lock step of `env`.
class Taken {
public:
    explicit Taken(int descriptor, const SystemEnv& env) noexcept
        : env_(&env), descriptor_(descriptor) {}
    ~Taken() { release(); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

    // Unlocks and closes the file; later calls, from any thread, do nothing.
    void release() noexcept;

private:
    friend std::shared_ptr<Taken> take(const Holder& holder, const std::filesystem::path& lockFile,
                                       std::chrono::nanoseconds wait, const DeepTranscriptionLockCalls& calls);

    const SystemEnv* env_;
    Mutex mutex_;
    int descriptor_ AUREN_GUARDED_BY(mutex_);  // -1 once released
};

// The lock file in the support folder.
std::filesystem::path file();

// Takes the lock for `holder`: makes the file's missing folders (mode 0700,
// as AtomicFile::ensurePrivateDirectory, whose error is thrown), opens the
// file (mode 0600, never through a symbolic link), tries an exclusive flock
// every 20 ms until `wait` has passed (one try with a zero wait), then
// replaces the file's content with the holder's compact JSON. Null when
// another process kept the lock for the whole wait. Opening, locking or
// writing failures throw AurenError io ("Cannot open the deep transcription
// lock: <reason>.", "Cannot take …", "Cannot write …"), with the lock not
// held. Blocks the calling thread. The file's truncation and write, the
// pause between tries and every lock step (of `calls.env`) go through
// `calls`, made with the caller's environment (`{.env = env}`) and the
// host's system calls unless a test passes others.
std::shared_ptr<Taken> take(const Holder& holder, const std::filesystem::path& lockFile,
                            std::chrono::nanoseconds wait, const DeepTranscriptionLockCalls& calls);

// Probes the lock without keeping it: a file that does not open (missing, a
// symbolic link, no permission) or a shared lock granted at once is free;
// while another process holds it exclusively, the first 4096 bytes are
// decoded as its holder (held without one when empty or not a record). Any
// other failure of the probe is free. Never throws, never waits. The probe
// locks and gives back through the lock step of `env`.
State state(const std::filesystem::path& lockFile, const SystemEnv& env);

// {"force", "kind" (when present), "pid", "sessionID"}.
void to_json(nlohmann::json& j, const Holder& holder);
void fromJSON(const JSONReader& reader, Holder& holder);

}  // namespace auren::DeepTranscriptionLock
