#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The user's settings, shared by the app and the tool: one JSON object in
// "defaults.json" in the config folder, keys and raw values as each feature
// names them (a "data" value is stored as a JSON string holding its compact
// JSON text). Reading takes no lock: the file is only ever replaced whole by
// a rename, so a reader sees the old or the new file. Every change is a read,
// change and write of the whole file under an exclusive lock on
// "defaults.json.lock" beside it, so that concurrent writers in any number of
// processes never lose each other's keys.
//
// A value that copies of this type share is the folder and the environment
// whose file and lock steps it makes only; they may be used from any thread.
class UserDefaults {
public:
    static constexpr std::string_view fileName = "defaults.json";
    static constexpr std::string_view lockFileName = "defaults.json.lock";
    // The largest settings file read (a larger one counts as damaged).
    static constexpr std::int64_t maxFileBytes = 16 * 1024 * 1024;

    // The defaults kept in `folder` (made with mode 0700 by the first change).
    explicit UserDefaults(std::filesystem::path folder, const SystemEnv& env);

    // The user's own defaults: AurenPaths::configFolder (of `environment`,
    // or of the process's), kept through the file layer of `env`.
    static UserDefaults standard(const Environment& environment, const SystemEnv& env);
    static UserDefaults standard(const SystemEnv& env);

    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::filesystem::path fileURL() const;

    // The value stored under `key`; absent when the key, the file or its
    // folder is missing, and when the file cannot be read or is not a JSON
    // object (such a failure is logged).
    std::optional<nlohmann::json> value(std::string_view key) const;
    // The whole stored object, read once (for several keys at a time);
    // absent in the same cases.
    std::optional<nlohmann::json> object() const;
    // The value when it is a string / a Boolean; absent otherwise.
    std::optional<std::string> string(std::string_view key) const;
    // The same answers from an `object()` already read.
    static std::optional<nlohmann::json> valueIn(const std::optional<nlohmann::json>& object, std::string_view key);
    static std::optional<std::string> stringIn(const std::optional<nlohmann::json>& object, std::string_view key);
    std::optional<bool> boolean(std::string_view key) const;

    // Under the lock: reads the whole file, gives `change` the current value
    // of `key` (absent when unset) and stores what it returns (absent removes
    // the key), then writes the file through AtomicFile with mode 0600. When
    // the value does not change nothing is written. A file that is there but
    // cannot be read as a JSON object is never overwritten: the change throws
    // "defaults.json is damaged or was not written by Murmel.". `change` runs
    // while the lock is held and must not touch the defaults itself.
    void update(std::string_view key, const std::function<std::optional<nlohmann::json>(std::optional<nlohmann::json>)>& change) const;

    // update() with a fixed new value.
    void set(std::string_view key, nlohmann::json value) const;
    void remove(std::string_view key) const;

private:
    std::filesystem::path folder_;
    std::reference_wrapper<const SystemEnv> env_;
};

}  // namespace auren
