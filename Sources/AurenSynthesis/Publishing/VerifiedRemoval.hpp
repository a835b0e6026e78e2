#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

// Removing a file only once it is known to be the expected one: it is first
// moved into a new private folder beside it ("<folder>/<token>/<name>"), is
// checked there, where nothing else can take its place, and is disposed of
// only when it passes; anything else is put back without replacing whatever
// took its name meanwhile. Every folder creation, rename, link and removal
// goes through the file steps of the `env` given.
namespace auren::ExclusivePublisher {

// What a verified removal did.
struct Removal {
    // What stood at the path was not the expected file: left in place, or
    // put back; `keptAt` names where it was stranded when it could not be.
    struct NotMatching {
        std::optional<std::string> keptAt{};
        bool operator==(const NotMatching&) const = default;
    };
    // The removal could not be done: `reason` is a system error text or an
    // error's description; `keptAt` names where the file was stranded.
    struct Failed {
        std::string reason;
        std::optional<std::string> keptAt{};
        bool operator==(const Failed&) const = default;
    };
    // The expected file was disposed of.
    struct Removed {
        bool operator==(const Removed&) const = default;
    };
    // Nothing stood at the path.
    struct Absent {
        bool operator==(const Absent&) const = default;
    };

    std::variant<NotMatching, Failed, Removed, Absent> outcome{Absent{}};

    static Removal notMatching(std::optional<std::string> keptAt = std::nullopt) {
        return Removal{NotMatching{std::move(keptAt)}};
    }
    static Removal failed(std::string reason, std::optional<std::string> keptAt = std::nullopt) {
        return Removal{Failed{std::move(reason), std::move(keptAt)}};
    }
    static Removal removed() { return Removal{Removed{}}; }
    static Removal absent() { return Removal{Absent{}}; }

    // Whether the expected file is no longer at the path: every outcome but a failure.
    bool isGone() const noexcept { return !std::holds_alternative<Failed>(outcome); }
    // Where the file was stranded, if anywhere.
    std::optional<std::string> keptAt() const;

    bool operator==(const Removal&) const = default;
};

// The start of the name of every removal folder made without a caller's token.
inline constexpr std::string_view removalPrefix = ".auren-delete-";

// The longest name this namespace makes beside a file: the prefix, an
// upper-case UUID and ".partial" (58 bytes), for callers that check path lengths.
std::size_t removalNameLength();

// Removes the file at `path` (unlink); a missing path is no failure. Throws
// AurenError::io "Could not remove <path>: <reason>".
void removeFile(const std::filesystem::path& path, const SystemEnv& env);

// A step that disposes of a file confirmed to be the expected one; may throw.
using DisposeStep = std::function<void(const std::filesystem::path& path)>;
// The test of a file moved aside: whether it is the expected one; may throw.
using MatchTest = std::function<bool(const std::filesystem::path& path)>;

// Removes the regular file at `path` only while its identity equals
// `expected`. `token` names the removal folder (absent: removalPrefix and a
// new UUID); `dispose` defaults to removeFile.
Removal removeIfIdentical(const std::filesystem::path& path, const FileIdentity& expected, const SystemEnv& env,
                          const std::optional<std::string>& token = std::nullopt, const DisposeStep& dispose = {});

// Moves the file at `path` aside into the removal folder named `token` (or
// removalPrefix and a new UUID), disposes of it there with `dispose` when
// `matches` answers true for it, and otherwise puts it back. The removal
// folder is taken away again unless the file is stranded in it.
Removal removeVerified(const std::filesystem::path& path, const std::optional<std::string>& token,
                       const MatchTest& matches, const DisposeStep& dispose, const SystemEnv& env);

}  // namespace auren::ExclusivePublisher
