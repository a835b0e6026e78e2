#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"

#include <sys/stat.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

namespace fs = std::filesystem;

namespace {

void whisperSpeechCheckCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

void whisperSpeechEnsureFolder(const fs::path& folder, const SystemEnv& env) {
    try {
        AtomicFile::ensurePrivateDirectory(folder, env);
    } catch (const AurenError&) {
        throw AurenError::io("Cannot create the model folder " + folder.string() + ".");
    }
}

}  // namespace

WhisperSpeechModelsDependencies WhisperSpeechModelsDependencies::live() {
    return {
        .hubBase = std::string(WhisperModels::hubBase),
        .revision = std::string(WhisperModels::revision),
        .pin = WhisperSpeechModels::pinnedLiveModel(),
        .fetch = CurlFetch{}.fetch(),
        .loadCheck = [](const fs::path& modelFile, std::stop_token) { WhisperModelContext::load(modelFile); },
        .sleep = [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
        .checkpoint = WhisperModelCatalog::named("base")->checkpoint,
        .installed = WhisperModelChoice::of(SystemEnv::host()),
        .env = SystemEnv::host(),
    };
}

const PinnedFile& WhisperSpeechModels::pinnedLiveModel() {
    static const PinnedFile pin{"ggml-base.bin", -1, "", "465707469ff3a37a2b9b8d8f89f2f99de7299dac"};
    return pin;
}

WhisperSpeechModels::WhisperSpeechModels(fs::path root, WhisperSpeechModelsDependencies dependencies)
    : root_(std::move(root)), dependencies_(std::move(dependencies)) {}

WhisperSpeechModels WhisperSpeechModels::standard() {
    return WhisperSpeechModels(DeepTranscriptionModel::root(), WhisperSpeechModelsDependencies::live());
}

std::optional<fs::path> WhisperSpeechModels::liveModelFile() const {
    try {
        const fs::path folder = root_ / std::string(liveModel);
        const auto file = BeneathFolder::open(folder, dependencies_.pin.relativePath, false, dependencies_.env);
        if (!file) return std::nullopt;
        struct stat status {};
        if (::fstat(file->file.get(), &status) != 0) return std::nullopt;
        const auto pinned = dependencies_.pin.pinnedSize();
        if (pinned ? status.st_size != *pinned : status.st_size <= 0) return std::nullopt;
        return folder / dependencies_.pin.relativePath;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<WhisperSpeechModels::Model> WhisperSpeechModels::deepModel() const {
    for (const WhisperModelChoice& choice : {dependencies_.installed, WhisperModelChoice::builtIn()}) {
        const fs::path folder = DeepTranscriptionModel::directory(root_, choice.model);
        if (!WhisperModels::isInstalled(folder, choice.model, choice.pin, dependencies_.env)) continue;
        return Model{WhisperModels::modelFolder(folder, choice.model) / choice.pin.relativePath, choice.displayName()};
    }
    return std::nullopt;
}

std::optional<fs::path> WhisperSpeechModels::deepModelFile() const {
    if (auto deep = deepModel()) return deep->file;
    return std::nullopt;
}

std::optional<WhisperSpeechModels::Model> WhisperSpeechModels::model() const {
    if (auto live = liveModelFile()) {
        const std::string name = DeepTranscriptionModel::loadedModel(liveModel, dependencies_.pin.relativePath);
        return Model{*live, DeepTranscriptionModel::displayNameOf(name)};
    }
    return deepModel();
}

std::optional<fs::path> WhisperSpeechModels::modelFile() const {
    if (auto chosen = model()) return chosen->file;
    return std::nullopt;
}

bool WhisperSpeechModels::installing() const {
    return ModelInstallLock::isHeld(root_ / ("." + std::string(liveModel) + ".install.lock"), dependencies_.env);
}

void WhisperSpeechModels::install(std::stop_token token) const {
    if (liveModelFile()) return;
    const PinnedFile& pin = dependencies_.pin;
    PinnedDownload::requireUsablePin(pin);
    whisperSpeechEnsureFolder(root_, dependencies_.env);
    const ModelInstallLock::Texts texts{
        "Cannot open the live speech model's install lock.",
        "The live speech model is being installed by another process; wait for it to finish, then try again."};
    ModelInstallLock lock = ModelInstallLock::acquire(
        root_ / ("." + std::string(liveModel) + ".install.lock"), texts,
        {dependencies_.sleep, token, ModelInstallLock::attempts, dependencies_.env});
    if (liveModelFile()) return;

    const std::string stagingName = std::string(liveModel) + ".download";
    const fs::path staging = root_ / stagingName;
    try {
        whisperSpeechEnsureFolder(staging, dependencies_.env);
        if (!whisperSpeechTransfer(staging, token)) {
            PinnedDownload::verify(staging, pin,
                                   "The downloaded live speech model is damaged and was deleted. Run setup again.",
                                   PinnedDownload::Phase{nullptr, token, dependencies_.env});
        }
        whisperSpeechCheckCancelled(token);
        try {
            dependencies_.loadCheck(staging / pin.relativePath, token);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& failure) {
            whisperSpeechCheckCancelled(token);
            throw AurenError::unavailable("The live speech model was downloaded but could not be loaded on this "
                                          "computer " + parenthesized(failure.what()) + ".");
        }
        whisperSpeechCheckCancelled(token);
        ModelPublish::publish(staging, root_ / std::string(liveModel), "the live speech model", dependencies_.env);
    } catch (...) {
        // A failed install leaves nothing it made but a download to resume.
        DownloadLeftovers::removeUnlessKept(root_, stagingName, dependencies_.env);
        lock.releaseRemoving();
        throw;
    }
}

bool WhisperSpeechModels::whisperSpeechTransfer(const fs::path& staging, std::stop_token token) const {
    const PinnedFile& pin = dependencies_.pin;
    const std::string url = PinnedFiles::hubURL(dependencies_.hubBase, DeepTranscriptionModel::repository,
                                                dependencies_.revision, pin.relativePath);
    try {
        PinnedDownload::transfer(staging, pin, url, dependencies_.fetch,
                                 PinnedDownload::Phase{nullptr, token, dependencies_.env});
        return false;
    } catch (const CancellationError&) {
        throw;
    } catch (const HubRefusal& refusal) {
        whisperSpeechCheckCancelled(token);
        if (dependencies_.checkpoint && (refusal.status() == 403 || refusal.status() == 404)) {
            WhisperCheckpointDownload{.staging = staging,
                                      .checkpoint = *dependencies_.checkpoint,
                                      .hubBase = dependencies_.hubBase,
                                      .fetch = dependencies_.fetch,
                                      .output = staging / pin.relativePath,
                                      .command = "murmel setup",
                                      .token = token,
                                      .env = dependencies_.env}
                .run();
            return true;
        }
        throw AurenError::unavailable(DownloadLeftovers::refusedSentence(
            refusal, DownloadLeftovers::bytesBelow(staging),
            "Run murmel setup again later; live speech can also run on the deep transcription model (murmel "
            "setup --whisper)."));
    } catch (const std::exception& failure) {
        whisperSpeechCheckCancelled(token);
        throw AurenError::unavailable(DownloadLeftovers::failedSentence(
            "the live speech model", failure.what(), DownloadLeftovers::bytesBelow(staging), "murmel setup"));
    }
}

}  // namespace auren
