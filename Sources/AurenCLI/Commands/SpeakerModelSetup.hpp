#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// `setup --speakers`: installs the speaker models (progress lines
// "Speaker models: <n>%" and the installer's notices on standard error, then
// the ready message and the credits line on standard output), the download's
// upstream weights, once they match their pins, converted into the speaker
// engine's file in the staging folder, then verified, test-loaded and
// published; or, when the
// environment sets AUREN_RECORD_MODEL_MANIFEST to exactly "1", downloads a
// fresh copy only to print its file list ("<path>\t<size>\t<sha256>" lines
// on standard output, "<n> files; tree digest <hex>." on standard error) and
// installs nothing.
class SpeakerModelSetup {
public:
    struct Dependencies {
        std::filesystem::path directory;
        std::vector<PinnedFile> pinned;
        DiarizationModels::Download download;
        // Run on the repository folder of a finished download whose files
        // all match their pins, before the install verifies and load-checks
        // it (none: the download is installed as it is). The manifest
        // recording lists the download alone. Through `env`, as the rest
        // of the install.
        std::function<void(const std::filesystem::path& repositoryFolder, const SystemEnv& env)> convert;
        DiarizationModels::LoadCheck loadCheck;
        std::string engineName;
        std::string engineVersion;
        Environment environment;
        // Whose file steps and lock the install and its status checks go
        // through (it outlives the set-up).
        std::reference_wrapper<const SystemEnv> env;

        // The pinned list of this build, fetched from the model hub over
        // libcurl into the user's models folder, through `env`.
        static Dependencies live(const SystemEnv& env);
        // `pinned` installed into `directory` by `download`, converted and
        // load-checked by the speaker engine bound to those pins
        // (PinnedWeightSources), as the tool does.
        static Dependencies withEngine(std::filesystem::path directory, std::vector<PinnedFile> pinned,
                                       DiarizationModels::Download download, Environment environment,
                                       const SystemEnv& env);
    };

    explicit SpeakerModelSetup(Dependencies dependencies);

    // Rethrows the installer's error.
    void run(bool force, std::stop_token token = {}) const;

    // Whether this build can install the models: it has their pinned list.
    bool installable() const noexcept { return !dependencies_.pinned.empty(); }

    static bool manifestMode(const Environment& environment);
    // The repository, "@" and the first 12 characters of the revision.
    static std::string displayLabel();

    // The pinned files fetched from `base` at the pinned revision with the
    // user's hub token (HubToken::find of `environment`, looked up when the
    // download starts), each checked against its pin as it arrives and a
    // transfer cut short resumed, then the revision marker written beside
    // them: what the set-up downloads. Without a token nothing is requested
    // and the download fails with AurenError::permissionDenied
    // tokenNeededMessage; a hub answering 401 or 403 fails it with
    // tokenRefusedMessage. The files are written through the file steps of
    // `env` (which outlives the download).
    static DiarizationModels::Download pinnedDownload(std::string base, ModelFetch fetch,
                                                      std::vector<PinnedFile> pinned, Environment environment,
                                                      const SystemEnv& env);

    // "The speaker models need a Hugging Face access token: accept the
    // conditions on <base>/<repository> while logged in, then set HF_TOKEN
    // ... and run murmel setup --speakers again."
    static std::string tokenNeededMessage(std::string_view base);
    // "The model hub refused the speaker models (HTTP <status>), so nothing
    // was kept: accept the conditions on ..." as above.
    static std::string tokenRefusedMessage(std::string_view base, long status);

private:
    static std::string tokenAdvice(std::string_view base);

    Dependencies dependencies_;
};

}  // namespace auren
