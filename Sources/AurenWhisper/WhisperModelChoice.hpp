#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"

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
//
// `setup --whisper --model NAME` chooses a model of the pinned table
// (WhisperModelCatalog) and `--from PATH` a file or a checkpoint folder of
// the user's; the set-up that installs one records it ("selected-model.json"
// in the Whisper models folder), and the final transcripts then run on it
// until another is set up. AUREN_WHISPER_MODEL_FILE comes before that record.
struct WhisperModelChoice {
    // The model's folder under the Whisper models folder, and the name its
    // install record gives.
    std::string model;
    // The installed file as the install record checks it.
    PinnedFile pin;
    // The user's file that set-up copies; none for a download.
    std::optional<std::filesystem::path> source;
    // Whether `source` is a folder holding a transformers checkpoint, which
    // set-up converts (fromPath).
    bool checkpoint = false;

    inline static constexpr std::string_view variable = "AUREN_WHISPER_MODEL_FILE";
    inline static constexpr std::string_view ownModel = "own-model";
    inline static constexpr std::string_view selectionName = "selected-model.json";

    // The built-in model, downloaded.
    static WhisperModelChoice builtIn();
    // The choice `environment` makes: the variable's file when it is set and
    // not empty (a leading "~" expanded, a relative path taken against the
    // working folder), else the built-in model. Never fails and touches no
    // file.
    static WhisperModelChoice of(const Environment& environment);
    // The model the final transcripts run on: of(environment) when the
    // variable is set, else the model the record under `root` names (a model
    // of the table, or the user's own of that file name), else the built-in
    // model. A record that cannot be read or names nothing known counts as
    // none. Never fails. The record is read through the file steps of `env`.
    static WhisperModelChoice installed(const Environment& environment, const std::filesystem::path& root,
                                        const SystemEnv& env);
    // installed() for this process's environment and Whisper models folder.
    static WhisperModelChoice of(const SystemEnv& env);

    // A model of the pinned table, downloaded.
    static WhisperModelChoice catalog(const WhisperCatalogModel& entry);
    // The user's `path` (a leading "~" expanded, relative to the working
    // folder): a whisper.cpp model file as of() takes the variable's, or a
    // folder holding a transformers Whisper checkpoint, converted into the
    // own model's file "ggml-<folder name>.bin" (characters other than
    // letters, digits, ".", "_" and "-" become "-"). Touches no file but to
    // tell a folder from a file.
    static WhisperModelChoice fromPath(const std::string& path, const Environment& environment);

    // Records this choice under `root` as the installed one (atomically,
    // 0600). AurenError sentences.
    void remember(const std::filesystem::path& root, const SystemEnv& env) const;

    // The model the installed file holds ("tiny"), as the engine field and
    // the messages name it (DeepTranscriptionModel::loadedModel).
    std::string loadedModel() const;
    // "Whisper large-v3 turbo", "Whisper tiny".
    std::string displayName() const;

    // The pin set-up checks the copy against: `pin` when it has a digest or
    // the source is a checkpoint folder (`checkpoint`), else the source's size and SHA-256
    // as read now. Errors are AurenError
    // sentences naming the file; a stop of `token` is a CancellationError.
    PinnedFile installPin(std::stop_token token = {}) const;
};

}  // namespace auren
