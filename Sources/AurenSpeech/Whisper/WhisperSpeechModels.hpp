#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenWhisper/WhisperCheckpointDownload.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"

namespace auren {

// What installing the live Whisper model needs from outside: where the hub
// is, the pinned revision and file, how to fetch it, how to test-load it and
// the wait between lock attempts; and which model `setup --whisper` installs.
struct WhisperSpeechModelsDependencies {
    std::string hubBase;
    std::string revision;
    PinnedFile pin;
    ModelFetch fetch;
    // Loads the checked file once; throws when it cannot be used.
    std::function<void(const std::filesystem::path& modelFile, std::stop_token token)> loadCheck;
    ModelInstallLock::Sleep sleep;
    // The checkpoint converted into the model file when the hub refuses it
    // (403 or 404); none: the refusal ends the install.
    std::optional<WhisperCheckpointPins> checkpoint{};
    // The model `setup --whisper` installs in the same folder: the built-in
    // deep transcription model, or the user's own file.
    WhisperModelChoice installed = WhisperModelChoice::builtIn();
    // The file steps and lock step of the install (its download, check,
    // conversion, publication and clean-up) and of the model's lookups.
    std::reference_wrapper<const SystemEnv> env;

    // The hub's ggml-base.bin at the deep model's pinned revision over
    // libcurl (openai/whisper-base converted where the hub refuses it), loaded
    // by whisper.cpp to check it, with a real wait; the model set-up
    // installed, or the one the process environment names
    // (AUREN_WHISPER_MODEL_FILE).
    static WhisperSpeechModelsDependencies live();
};

// The Whisper models live speech runs on, in the Whisper models folder:
// its own small multilingual model, whisper.cpp's "ggml-base.bin" from the
// deep model's repository (pinned by SHA-1, the only digest its publisher
// gives), else the model `setup --whisper` installed (the built-in deep
// transcription model, or the user's own file of AUREN_WHISPER_MODEL_FILE,
// which final transcripts are made with too), else the built-in deep model
// when that is installed beside a user's own. Under the root: "ggml-base/ggml-base.bin" (the
// installed folder, complete or absent), "ggml-base.download/" (the staging
// folder, kept across failed runs that downloaded a byte of it, so that the
// next resumes) and ".ggml-base.install.lock" (which a failed install
// deletes as it lets go).
// Stateless: every answer looks at the disk.
class WhisperSpeechModels {
public:
    static constexpr std::string_view liveModel = "ggml-base";
    // ggml-base.bin, pinned by its SHA-1; its length comes from the hub.
    static const PinnedFile& pinnedLiveModel();

    WhisperSpeechModels(std::filesystem::path root, WhisperSpeechModelsDependencies dependencies);
    // The models folder of this user, with the live dependencies.
    static WhisperSpeechModels standard();

    const std::filesystem::path& root() const noexcept { return root_; }

    // The live model's file when it is installed: a regular file (reached
    // without following a link) of the pinned length, or any length above
    // zero when the pin gives none. Never fails.
    std::optional<std::filesystem::path> liveModelFile() const;
    // A model file live speech can run on, with the model's name as
    // transcripts and messages give it ("Whisper base", "Whisper tiny").
    struct Model {
        std::filesystem::path file;
        std::string name;

        bool operator==(const Model&) const = default;
    };

    // The model `setup --whisper` installed, when it is: the chosen one,
    // else the built-in deep model when the choice is the user's own file.
    std::optional<Model> deepModel() const;
    std::optional<std::filesystem::path> deepModelFile() const;
    // The model live speech runs on: the live model, else deepModel().
    std::optional<Model> model() const;
    std::optional<std::filesystem::path> modelFile() const;
    // Whether another process holds the live model's install lock.
    bool installing() const;

    // Downloads the live model into the staging folder (resuming), checks
    // its length and digest (a damaged file is deleted), test-loads it and
    // publishes the folder in one rename, all under the install lock. Nothing
    // is done when it is installed already. A failure leaves the staging
    // folder only when it holds bytes to resume from, and deletes the lock
    // file as it lets go. AurenError sentences; a stop of `token` is a
    // CancellationError.
    void install(std::stop_token token) const;

private:
    // Brings the pinned file into `staging`, or the file converted from the
    // checkpoint when the hub refuses it (true then: it has no published
    // digest to check); a failure says what of it is kept for the next run.
    bool whisperSpeechTransfer(const std::filesystem::path& staging, std::stop_token token) const;

    std::filesystem::path root_;
    WhisperSpeechModelsDependencies dependencies_;
};

}  // namespace auren
