#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"

// The downloadable language model used for tidy-up: one GGUF file from a hub
// repository pinned to one revision, its size and digest, the folder it is
// installed in, the staging and lock files beside it, its install state and
// the messages that name it. Only `status` and `installedName` read the file
// system; nothing here writes.
//
// The installer (the set-up command) holds an exclusive flock on
// ".install.lock" for the whole of an install, stages the file as
// "<file>.download" or "<file>.copy", checks its size and SHA-256 (against
// the pins, or, for another chat model the user gives, against the digest
// read before the copy) and only then gives it its final name (the pinned
// file's, or the user's file's own, made safe), then writes the record of
// what it installed beside it ("installed.json", TidyModelRecord, which
// names the file). A file under the final name is trusted only while the
// record describes it.
namespace auren::TidyModel {

inline constexpr std::string_view displayName = "Qwen3.5 9B";
inline constexpr std::string_view repository = "unsloth/Qwen3.5-9B-GGUF";
inline constexpr std::string_view revision = "3885219b6810b007914f3a7950a8d1b469d598a5";
inline constexpr std::string_view fileName = "Qwen3.5-9B-Q4_K_M.gguf";
inline constexpr std::int64_t size = 5680522464;
// The SHA-256 of the file at `revision`, 64 lower-case hexadecimal digits
// (the hub's LFS object id of the file). While it is empty the file cannot be
// verified and `requirePinnedDigest` refuses every install.
inline constexpr std::string_view sha256 = "03b74727a860a56338e042c4420bb3f04b2fec5734175f4cb9fa853daf52b7e8";
inline constexpr std::string_view downloadURL =
    "https://huggingface.co/unsloth/Qwen3.5-9B-GGUF/resolve/3885219b6810b007914f3a7950a8d1b469d598a5/"
    "Qwen3.5-9B-Q4_K_M.gguf";
inline constexpr std::string_view missingModelMessage =
    "Qwen is not installed. Install it in Murmel's Tidy Up (Ctrl+6), or run murmel setup --tidy-model (about 5.7 "
    "GB).";
inline constexpr std::string_view readyMessage = "Ready: Tidy Up model (Qwen3.5 9B).";
inline constexpr std::string_view creditsLine =
    "Qwen3.5 by Alibaba Cloud (Apache 2.0), quantized by Unsloth; run with llama.cpp (MIT); see "
    "THIRD_PARTY_NOTICES.md.";

// The languages the model writes well enough to summarise a meeting in, by
// language code (DictationLanguage::languageCode), in code order.
inline constexpr std::array<std::string_view, 43> languages{
    "ar", "bg", "bn", "ca", "cs", "da", "de", "el", "en", "es", "et", "fa", "fi", "fr", "he",
    "hi", "hr", "hu", "id", "it", "ja", "ko", "lt", "lv", "ms", "nb", "nl", "no", "pl", "pt",
    "ro", "ru", "sk", "sl", "sr", "sv", "th", "tl", "tr", "uk", "ur", "vi", "zh",
};

// Whether `languageCode` is one of `languages`.
constexpr bool supportsLanguage(std::string_view languageCode) {
    for (const std::string_view language : languages) {
        if (language == languageCode) return true;
    }
    return false;
}

// The models folder: $AUREN_TIDY_MODELS_DIR when set and not empty (a leading
// "~" expanded), else "Models/tidy" in the support folder. `root()` reads the
// process environment at each call.
std::filesystem::path root(const Environment& environment);
std::filesystem::path root();

// The items inside a models folder; pure, no file-system access.
std::filesystem::path file(const std::filesystem::path& root);         // the pinned model
std::filesystem::path partialFile(const std::filesystem::path& root);  // download staging, resumed later
std::filesystem::path copyFile(const std::filesystem::path& root);     // staging of a copy of the user's file
std::filesystem::path lockFile(const std::filesystem::path& root);     // the install lock
std::filesystem::path recordFile(const std::filesystem::path& root);   // what was installed (TidyModelRecord)

// Installed when the model file (not followed if it is a symbolic link) is
// the one its install record describes: of the recorded size, and of the
// recorded identity (inode, modification and change times) or, when that
// changed, of the recorded SHA-256, read again; a file without a record is
// not trusted by its size. Otherwise downloading while another open file
// holds the install lock (probed through the lock step of `env`); otherwise
// not installed. Never throws and never waits for the lock.
DeepModelStatus status(const std::filesystem::path& root, const SystemEnv& env);

// The installed model file: the one the install record names when it names
// a safe file name of the folder, else `file(root)` (the pinned name, which
// records written before names were kept stand for). Reads the record only;
// never throws.
std::filesystem::path installedFile(const std::filesystem::path& root);

// The name of the model installed under `root` as its install recorded it
// (the header's name of another chat model the user gave, with its size),
// else `displayName`. Reads the record only; never throws.
std::string installedName(const std::filesystem::path& root);

// Throws AurenError::unavailable unless `sha256` is pinned: an installer
// calls it before it downloads or copies anything, so that no file is ever
// trusted by its size alone.
void requirePinnedDigest();

}  // namespace auren::TidyModel
