#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The files of a transformers Whisper checkpoint on the model hub, each
// pinned by revision, size and SHA-256.
struct WhisperCheckpointPins {
    std::string repository;  // "openai/whisper-tiny"
    std::string revision;
    PinnedFile safetensors;
    PinnedFile config;
    PinnedFile vocabulary;
    PinnedFile preprocessor;

    // The four, in the order they are fetched (the large one last).
    std::vector<PinnedFile> files() const { return {config, vocabulary, preprocessor, safetensors}; }
};

// One Whisper model `setup --whisper --model NAME` installs: whisper.cpp's
// ready file from its repository at a pinned revision, and the transformers
// checkpoint that is converted into the same file when the hub refuses the
// ready one.
struct WhisperCatalogModel {
    // What --model takes ("tiny").
    std::string name;
    // The installed model's folder and record name.
    std::string model;
    // The ready whisper.cpp file ("ggml-tiny.bin") and its revision of
    // DeepTranscriptionModel::repository.
    PinnedFile ready;
    std::string readyRevision;
    WhisperCheckpointPins checkpoint;
    // "about 75 MB".
    std::string size;
};

// The pinned table. The default stays large-v3-turbo (the built-in model).
namespace WhisperModelCatalog {

inline constexpr std::string_view defaultName = "large-v3-turbo";

const std::vector<WhisperCatalogModel>& models();
// The entry named `name` (as --model takes it), or none.
std::optional<WhisperCatalogModel> named(std::string_view name);
// The entry whose installed folder is `model`, or none.
std::optional<WhisperCatalogModel> ofModel(std::string_view model);
// "tiny, base, small, large-v3-turbo".
std::string namesText();
// What a missing model installed as `model` asks the user to run: the
// default's sentence for the built-in model and any model not in the table,
// else "... Run murmel setup --whisper --model tiny to install it (about 75
// MB).", so that the command installs the model the last set-up chose.
std::string missingModelMessage(std::string_view model);

}  // namespace WhisperModelCatalog

}  // namespace auren
