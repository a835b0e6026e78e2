#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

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

    // Where the repository's tree lies inside a pack (or staging) folder.
    static constexpr std::string_view repositoryPath = "Models/pocket-tts";
    // The engine's files in a language folder: the upstream weights as
    // downloaded, its tokenizer model and the model's shape where the pack
    // carries one; beside them constants_bin/ holds one <voice>.safetensors
    // a voice.
    static constexpr std::string_view weightsFile = "model.safetensors";
    static constexpr std::string_view tokenizerFile = "tokenizer.model";
    static constexpr std::string_view configFile = "config.json";

    // "v2.1/" and the engine's language ("english", "french_24l").
    static std::string languageSubdirectory(NaturalVoicePack pack);
    // base/Models/pocket-tts/<language subdirectory>.
    static std::filesystem::path languageFolder(const std::filesystem::path& base, NaturalVoicePack pack);
    // Files a pack needs from the repository's top level: none, for either
    // pack, since the engine reads only its language folder.
    static std::vector<std::string> rootFiles(NaturalVoicePack pack);
    // A listed path a pack keeps: the weights, the tokenizer, the model's
    // shape or a voice file of one of the packs' language folders; nothing
    // else.
    static bool wanted(std::string_view path);
    // A path relative to the language folder that is the voice file
    // (constants_bin/<name>.safetensors) of a voice the catalogue does not
    // offer in the pack.
    static bool isUnofferedVoice(std::string_view path, NaturalVoicePack pack);
    // The regular files below the language folder (links not followed) but
    // unoffered voices, by relative path, with their sizes; empty when the
    // folder cannot be listed.
    static std::map<std::string, std::int64_t> inventory(const std::filesystem::path& base, NaturalVoicePack pack);
    // Whether every file of a non-empty inventory is a regular file of the
    // recorded size; no content is read.
    static bool looksComplete(const std::filesystem::path& base, NaturalVoicePack pack,
                              const std::map<std::string, std::int64_t>& files);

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
                       const SystemEnv& env);

    // Lower-case hexadecimal digests of a file, read in 4 MiB chunks: its
    // SHA-256, and git's blob hash ("blob <size>\0" then the bytes).
    // AurenError::io when it cannot be read.
    static std::string sha256(const std::filesystem::path& url);
    static std::string gitBlobSHA1(const std::filesystem::path& url, std::int64_t size);
};

}  // namespace auren
