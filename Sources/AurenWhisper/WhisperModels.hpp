#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenWhisper/WhisperCheckpointConverter.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"

namespace auren {

class JSONReader;

// What an install of the Whisper model needs from outside: where the hub
// is, which file to trust, how to fetch it, how to test-load it, the clock
// of the marker and the wait between lock attempts.
struct WhisperModelsDependencies {
    // The model hub's address ("https://huggingface.co").
    std::string hubBase;
    // The pinned revision of DeepTranscriptionModel::repository.
    std::string revision;
    // The model file, its path relative to modelFolder.
    PinnedFile pin;
    ModelFetch fetch;
    // Loads the checked model file once with the engine and fails when it
    // cannot be used (no vocabulary with its special tokens, for example).
    std::function<void(const std::filesystem::path& modelFile, std::stop_token token)> loadCheck;
    // The transformers checkpoint fetched and converted when the hub refuses
    // the ready file (403 or 404); none: the refusal ends the install.
    std::optional<WhisperCheckpointPins> checkpoint{};
    // Converts a checkpoint into a model file.
    std::function<void(const WhisperConversionRequest& request)> convert = WhisperCheckpointConverter::convert;
    // How notices name the model and its download ("Whisper tiny", "about
    // 75 MB").
    std::string shownName = std::string(DeepTranscriptionModel::displayName);
    std::string sizeText = "about 1.6 GB";
    std::function<Date()> now;
    ModelInstallLock::Sleep sleep;
    // Whose file steps and test seams make, clear and mark the install's
    // folders.
    std::reference_wrapper<const SystemEnv> env;

    // The pinned hub file over libcurl, a real wait, and `env`'s wall clock
    // and file steps (`env` outlives the install).
    // Its load check is WhisperModelLoadCheck's (whisper.cpp loads the file
    // and transcribes a second of silence).
    static WhisperModelsDependencies live(const SystemEnv& env);
    // The same for one model of the pinned table: its ready file, revision,
    // checkpoint, name and size.
    static WhisperModelsDependencies live(const WhisperCatalogModel& model, const SystemEnv& env);
};

// The installation of the Whisper model that makes the final transcripts:
// whisper.cpp's single model file "ggml-large-v3-turbo.bin", pinned by
// revision, size and SHA-256, downloaded (resuming) or copied from a file
// the user has into a staging folder, checked, test-loaded, marked and then
// published in one rename. All operations are stateless; installs and
// removals of one model exclude each other across processes by a lock file.
//
// Under the root: "<model>/" (the installed folder, complete or absent),
// "<model>/installed.json" (the marker), the model file in
// modelFolder("<model>", model), "<model>.download/" (the staging folder,
// kept across failed runs that downloaded a byte of the model, so that the
// next resumes) and ".<model>.install.lock" (deleted by a failed install as
// it lets go).
namespace WhisperModels {

// The marker "installed.json"; an installation without a readable marker
// naming the model does not count.
struct Marker {
    std::int64_t schemaVersion = 1;
    std::string model;
    std::string repository;
    Date installedAt{};
    // For a file made here (converted from a checkpoint), its size: the
    // installed file is then that long rather than the pinned length.
    std::optional<std::int64_t> fileSize{};
    // The checkpoint it was converted from ("openai/whisper-tiny@<commit>",
    // or the folder given).
    std::optional<std::string> convertedFrom{};

    bool operator==(const Marker&) const = default;
};
void to_json(nlohmann::json& j, const Marker& value);
void fromJSON(const JSONReader& reader, Marker& value);

inline constexpr std::string_view markerName = "installed.json";
inline constexpr std::string_view hubBase = "https://huggingface.co";
inline constexpr std::string_view revision = "98aa99a0a9db05ae2342309f5096248665f7cba3";

// The pinned model file: "ggml-large-v3-turbo.bin", 1,624,555,275 bytes.
const PinnedFile& pinnedModel();

using Notice = std::function<void(const std::string& text)>;
using Progress = std::function<void(double fraction)>;

// `base`/models/<each non-empty part of `repository` split at "/">.
std::filesystem::path hubFolder(const std::filesystem::path& base, std::string_view repository);
// hubFolder of DeepTranscriptionModel::repository under `base`, then `model`.
std::filesystem::path modelFolder(const std::filesystem::path& base, std::string_view model);

// Installed when "installed.json" in `folder` decodes and names `model`, and
// the pinned file lies in modelFolder(folder, model) as a regular file
// (reached without following a link) of the pinned size, or of the size the
// marker records for a file converted here. Never fails. The files are
// opened through the file steps of `env`.
bool isInstalled(const std::filesystem::path& folder, std::string_view model, const PinnedFile& pin,
                 const SystemEnv& env);

// Why what lies in `folder` is not an installed model, as one sentence
// naming the file: a model file that murmel did not install, a marker that
// cannot be read or names another model, a model file that is missing, is
// not a regular file or has another size than the pinned one. Nothing when
// the model is installed or nothing of it is there. Never fails. The files
// are opened through the file steps of `env`.
std::optional<std::string> notAccepted(const std::filesystem::path& folder, std::string_view model,
                                       const PinnedFile& pin, const SystemEnv& env);

// Whether another process holds the install lock, probed through the lock
// step of `env`; never fails.
bool lockIsHeld(const std::filesystem::path& root, std::string_view model, const SystemEnv& env);

// installed, else downloading while the lock is held, else notInstalled,
// read through `env`.
DeepModelStatus status(const std::filesystem::path& root, std::string_view model, const PinnedFile& pin,
                       const SystemEnv& env);

// Installs the model under `root` (see above): downloads it, or with
// `source` copies that file (never one of the model's own files). Without
// `force` an installed model is left alone. Progress: up to 0.9 for the
// transfer, 0.97 after the load check, 1.0 when published. Errors are
// AurenError sentences; a stop of `token` is a CancellationError. A failed
// install leaves nothing it made but downloaded bytes to resume from: a
// copy of `source` goes, and so do an empty staging folder and the lock
// file. A file the hub refuses is said to be refused, with its status, and
// AUREN_WHISPER_MODEL_FILE is named as the other way; with a checkpoint in
// the dependencies the refusal instead fetches the checkpoint's files into
// the staging folder ("checkpoint/", each checked by size and SHA-256,
// resuming), converts them into the model file (up to 0.9), deletes them
// and goes on with the load check. A `source` that is a folder is taken as a
// transformers Whisper checkpoint (model.safetensors, config.json,
// vocab.json, preprocessor_config.json when there) and converted the same
// way, from where it lies.
void setUp(const std::filesystem::path& root, std::string_view model, bool force,
           const std::optional<std::filesystem::path>& source, const Notice& notice, const Progress& progress,
           const WhisperModelsDependencies& dependencies, std::stop_token token = {});

// Deletes the installed folder and the staging folder under the lock.
void remove(const std::filesystem::path& root, std::string_view model, const WhisperModelsDependencies& dependencies);

// "Ready: deep transcription model (<displayName>, whisper.cpp)."
std::string readyMessage(std::string_view displayName = DeepTranscriptionModel::displayName);
// The credits of the published file, or of a file converted here (the
// marker in `folder`, the installed model's, names a checkpoint; read
// through the file steps of `env`).
std::string creditsLine();
std::string creditsLine(const std::filesystem::path& folder, const SystemEnv& env);
// The credits of a whisper.cpp model file of the user's own, whoever
// converted it.
std::string ownFileCreditsLine();
std::string missingModelMessage();

}  // namespace WhisperModels

}  // namespace auren
