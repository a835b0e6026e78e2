#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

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

    bool operator==(const Holder&) const = default;
};

// Free, or held with the holder's record when it could be read.
struct State {
    bool held = false;
    std::optional<Holder> holder;  // only when held

    static State free() { return {}; }
    static State heldBy(std::optional<Holder> holder) { return {true, std::move(holder)}; }

    bool operator==(const State&) const = default;
};

// The lock file in the support folder.
std::filesystem::path file();

// Probes the lock without keeping it: a file that does not open (missing, a
// symbolic link, no permission) or a shared lock granted at once is free;
// while another process holds it exclusively, the first 4096 bytes are
// decoded as its holder (held without one when empty or not a record). Any
// other failure of the probe is free. Never throws, never waits.
State state(const std::filesystem::path& lockFile);

// {"force", "kind" (when present), "pid", "sessionID"}.
void to_json(nlohmann::json& j, const Holder& holder);
void fromJSON(const JSONReader& reader, Holder& holder);

}  // namespace auren::DeepTranscriptionLock
