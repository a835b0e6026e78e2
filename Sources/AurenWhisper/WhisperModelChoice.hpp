#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The Whisper model that `setup --whisper` installs and final transcripts are
// made with: the built-in model (DeepTranscriptionModel::name, its published
// file pinned by size and SHA-256, downloaded), or, when
// AUREN_WHISPER_MODEL_FILE names one, a whisper.cpp model file of the user's
// own. That file is copied into a model folder of its own ("own-model",
// beside the built-in model's, which stays as it is) and checked against the
// size and SHA-256 read from it at set-up; afterwards an installed copy that
// holds a byte counts, and the transcripts name the model the file's name
// holds ("ggml-tiny.bin": engine "whisper:tiny", "Whisper tiny"). A file of
// the built-in file's name is taken as a copy of the published file and must
// match its pin.
struct WhisperModelChoice {
    // The model's folder under the Whisper models folder, and the name its
    // install record gives.
    std::string model;
    // The installed file as the install record checks it.
    PinnedFile pin;
    // The user's file that set-up copies; none for a download.
    std::optional<std::filesystem::path> source;

    inline static constexpr std::string_view variable = "AUREN_WHISPER_MODEL_FILE";
    inline static constexpr std::string_view ownModel = "own-model";

    // The built-in model, downloaded.
    static WhisperModelChoice builtIn();
    // The choice `environment` makes: the variable's file when it is set and
    // not empty (a leading "~" expanded, a relative path taken against the
    // working folder), else the built-in model. Never fails and touches no
    // file.
    static WhisperModelChoice of(const Environment& environment);
    static WhisperModelChoice of();

    // The model the installed file holds ("tiny"), as the engine field and
    // the messages name it (DeepTranscriptionModel::loadedModel).
    std::string loadedModel() const;
    // "Whisper large-v3 turbo", "Whisper tiny".
    std::string displayName() const;

    // The pin set-up checks the copy against: `pin` when it has a digest,
    // else the source's size and SHA-256 as read now. Errors are AurenError
    // sentences naming the file; a stop of `token` is a CancellationError.
    PinnedFile installPin(std::stop_token token = {}) const;
};

}  // namespace auren
