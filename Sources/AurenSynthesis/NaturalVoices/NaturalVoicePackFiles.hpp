#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The files of a natural voice pack as the hub's pinned tree listing
// promises them, and the proof that the files on disk are those: the
// listing read into expected files (every path checked before it names a
// file), the full check by size and digest, the digests themselves and the
// removal of damaged files. Callers hold the pack's install lock.
struct NaturalVoicePackFiles {
    // One file the listing promises; at most one digest is set.
    struct Expected {
        std::string path;  // relative to the repository's folder, "/" separated
        std::int64_t size = 0;
        std::optional<std::string> sha256;       // hexadecimal, any case
        std::optional<std::string> gitBlobSHA1;  // hexadecimal, any case

        bool operator==(const Expected&) const = default;
    };

    static constexpr std::size_t digestChunk = 4 * 1024 * 1024;

    // One page of the tree listing (a JSON array of objects with string
    // "type" and "path"): the entries of type "file" that `wanted` keeps, in
    // listing order. A page that does not decode throws its JSON error; any
    // listed path that is not plain throws AurenError::unavailable "The
    // natural voices' listing has an unsafe path: <path>", before anything
    // is kept.
    static std::vector<Expected> files(std::string_view listing, const std::function<bool(std::string_view)>& wanted);

    // Not empty, not absolute, and no piece between slashes empty, "." or
    // "..", nor a NUL anywhere.
    static bool isPlainRelative(std::string_view path);

    // The expected files under `folder` that are missing, not regular files,
    // of another size or another digest (or have no digest to prove them),
    // in the order given; empty when all are intact. Digests are computed
    // only for files of the right type and size.
    static std::vector<std::string> problems(const std::vector<Expected>& expected, const std::filesystem::path& folder);

    // Deletes `folder`/path for each path (gone already counts as deleted);
    // throws AurenError::io "Damaged natural voice files could not be removed
    // (<the first three failed paths>). Delete <folder>, then try again."
    static void remove(const std::vector<std::string>& paths, const std::filesystem::path& folder,
                       const SystemEnv& env = SystemEnv::host());

    // Lower-case hexadecimal digests of a file, read in 4 MiB chunks: its
    // SHA-256, and git's blob hash ("blob <size>\0" then the bytes).
    // AurenError::io when it cannot be read.
    static std::string sha256(const std::filesystem::path& url);
    static std::string gitBlobSHA1(const std::filesystem::path& url, std::int64_t size);
};

}  // namespace auren
