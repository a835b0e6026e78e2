#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"

// The built-in final-transcript model: whisper.cpp's single model file of
// Whisper large-v3 turbo, kept under its own folder in the models folder.
// Nothing here touches the disk; only `root()` reads the process environment.
namespace auren::DeepTranscriptionModel {

inline constexpr std::string_view name = "openai_whisper-large-v3-v20240930_turbo";
// The hub repository that publishes the model files whisper.cpp loads, and
// the one file of this model in it.
inline constexpr std::string_view repository = "ggerganov/whisper.cpp";
inline constexpr std::string_view modelFileName = "ggml-large-v3-turbo.bin";
// The backend string every transcript made by this model carries.
inline constexpr std::string_view engine = "whisper:openai_whisper-large-v3-v20240930_turbo";
inline constexpr std::string_view displayName = "Whisper large-v3 turbo";
inline constexpr std::string_view missingModelMessage =
    "The deep transcription model is not installed. Run murmel setup --whisper to install it "
    "(about 1.6 GB).";
inline constexpr std::int64_t downloadBytes = 1630000000;
// The engine's folder under "Models" in the support folder, the same for the
// app and the tool.
inline constexpr std::string_view folderName = "whisper";

// "whisper:" followed by `model`.
std::string engineName(std::string_view model);

// The model a file installed as `model` holds: `model` itself for the pinned
// file (modelFileName), else the file's name without a leading "ggml-" and
// a trailing ".bin" ("ggml-tiny.bin" holds "tiny"), the whole name when that
// leaves nothing.
std::string loadedModel(std::string_view model, std::string_view file);

// How messages name `model`: displayName for the built-in model (name),
// else "Whisper " followed by `model` ("Whisper tiny").
std::string displayNameOf(std::string_view model);

// Whether `engine` is present and begins with "whisper:" (case matters): how
// a final transcript is told from one of the live recognizer.
bool isWhisper(const std::optional<std::string>& engine);

// The folder of the Whisper models: $AUREN_WHISPER_MODELS_DIR when set and not
// empty (a leading "~" expanded), else "Models/whisper" in the support folder.
std::filesystem::path root(const Environment& environment);
std::filesystem::path root();

// The folder of one model under `root`.
std::filesystem::path directory(const std::filesystem::path& root, std::string_view model);

// The Whisper language code for a locale or language tag ("en_US", "nb-NO",
// "zh-Hant-TW"), or nothing when the model cannot be told that language.
std::optional<std::string> whisperLanguage(std::string_view tag);

}  // namespace auren::DeepTranscriptionModel
