/*
 * Installs, recognises, describes and removes a Whisper model under a root folder. An install
 * holds the model's lock while it fills a staging folder by download, copy or conversion, loads
 * the file as a test, writes a marker beside it and publishes the folder under the model's name.
 * The marker is written last, so a folder without one does not count as installed. Later questions
 * about the install are answered from the marker and the file's size, without hashing the file
 * again. Network, clock, sleep, load check and conversion come in through
 * WhisperModelsDependencies.
 */
#include "AurenWhisper/WhisperModels.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"
#include "AurenWhisper/WhisperCheckpointDownload.hpp"
#include "AurenWhisper/WhisperModelLoadCheck.hpp"

namespace auren {

namespace fs = std::filesystem;

// The clock keeps a reference to `env`, so `env` has to outlive the dependencies returned. Fields
// not named here, such as the checkpoint and the converter, keep their default values.
WhisperModelsDependencies WhisperModelsDependencies::live(const SystemEnv& env) {
    return {
        .hubBase = std::string(WhisperModels::hubBase),
        .revision = std::string(WhisperModels::revision),
        .pin = WhisperModels::pinnedModel(),
        .fetch = CurlFetch{}.fetch(),
        .loadCheck =
            [](const fs::path& modelFile, std::stop_token token) { WhisperModelLoadCheck::check(modelFile, token); },
        .now = [&env] { return env.wallNow(); },
        .sleep = [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
        .env = env,
    };
}

// Starts from the built-in model's dependencies and replaces what depends on the model: revision,
// pin, checkpoint and the texts shown. The hub, fetch, load check and clock stay the same. The
// shown name is derived from the model and its file name, so it matches what the engine reports.
WhisperModelsDependencies WhisperModelsDependencies::live(const WhisperCatalogModel& model, const SystemEnv& env) {
    WhisperModelsDependencies dependencies = live(env);
    dependencies.revision = model.readyRevision;
    dependencies.pin = model.ready;
    dependencies.checkpoint = model.checkpoint;
    dependencies.shownName = DeepTranscriptionModel::displayNameOf(
        DeepTranscriptionModel::loadedModel(model.model, model.ready.relativePath));
    dependencies.sizeText = model.size;
    return dependencies;
}

namespace WhisperModels {

namespace {

const Log& whisperLog() {
    static const Log log("whisper");
    return log;
}

// The most bytes a read of the marker asks for, 65536. The marker is a small JSON object, so a
// larger file is not one that setUp wrote.
constexpr std::int64_t whisperMarkerLimit = 64 * 1024;
const std::string whisperSubject = "the deep transcription model";

// Turns a requested stop into an exception, so that a stop between two steps of setUp takes the
// same clean-up path as a failure.
void whisperCheckCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

// Replaces the AurenError of the file step with a sentence naming the folder; exceptions of other
// types pass through unchanged.
void whisperEnsureFolder(const fs::path& folder, const SystemEnv& env) {
    try {
        AtomicFile::ensurePrivateDirectory(folder, env);
    } catch (const AurenError&) {
        throw AurenError::io("Cannot create the model folder " + folder.string() + ".");
    }
}

// The lock lies beside the model's folders, not in them, because both the staging and the final
// folder are removed or replaced while it is held. For model "tiny" it is ".tiny.install.lock", so
// installs of different models do not wait for each other.
fs::path whisperLockFile(const fs::path& root, std::string_view model) {
    return root / ("." + std::string(model) + ".install.lock");
}

// setUp and remove both come through here, so they exclude each other for the same model. The
// second text is for a lock that another process holds.
ModelInstallLock whisperLock(const fs::path& root, std::string_view model, const WhisperModelsDependencies& deps,
                             std::stop_token token) {
    const ModelInstallLock::Texts texts{
        "Cannot open the deep transcription model's install lock.",
        "The deep transcription model is being installed by another process; wait for it to finish, then try "
        "again."};
    return ModelInstallLock::acquire(whisperLockFile(root, model), texts,
                                     {deps.sleep, std::move(token), ModelInstallLock::attempts, deps.env});
}

// The pin of the model file relative to a base folder (the staging folder).
PinnedFile whisperPinBelow(const fs::path& base, std::string_view model, const PinnedFile& pin) {
    // Only the path changes; size and digest are carried over. With repository "a/b", model "tiny"
    // and file "ggml-tiny.bin" the path becomes "models/a/b/tiny/ggml-tiny.bin". It is the same
    // below the staging and the final folder, so the published folder needs no rearranging.
    PinnedFile below = pin;
    below.relativePath = modelFolder(base, model).lexically_relative(base).generic_string() + "/" + pin.relativePath;
    return below;
}

std::string whisperFileName(const PinnedFile& pin) { return pin.fileName(); }

// The user's file must not be one of the model's own: by its resolved path
// or by being the same file under another name.
void whisperRefuseOwnFiles(const fs::path& source, const std::vector<fs::path>& own) {
    // The refusal protects the source: a forced set-up removes the staging folder before the copy
    // starts, which would delete a source lying in it.
    const std::string refused =
        "That file is one of the deep transcription model's own files; give a copy kept elsewhere.";
    std::error_code error;
    // weakly_canonical follows symbolic links and accepts a path whose last parts do not exist, so
    // a place where no file lies yet can be compared too.
    const fs::path resolved = fs::weakly_canonical(source, error);
    struct stat sourceStatus {};
    const bool sourceExists = ::stat(source.c_str(), &sourceStatus) == 0;
    for (const auto& path : own) {
        std::error_code ownError;
        const fs::path ownResolved = fs::weakly_canonical(path, ownError);
        if (!error && !ownError && resolved == ownResolved) throw AurenError::invalidInput(refused);
        // Equal device and inode numbers mean the same file, which finds a hard link that the path
        // comparison cannot see. Own files that do not exist are passed over.
        struct stat ownStatus {};
        if (sourceExists && ::stat(path.c_str(), &ownStatus) == 0 && ownStatus.st_dev == sourceStatus.st_dev &&
            ownStatus.st_ino == sourceStatus.st_ino) {
            throw AurenError::invalidInput(refused);
        }
    }
}

// Progress of a transfer: 0.9 of each fraction, 0 for a fraction that is
// negative or not finite.
Progress whisperTransferProgress(const Progress& progress) {
    // A fraction of 0.5 becomes 0.45, and 1.2 is capped and becomes 0.9. The last tenth is left
    // for the load check and publishing, for which setUp reports 0.97 and 1.0. The callback is
    // captured by value, and an empty one is ignored.
    return [progress](double fraction) {
        if (!progress) return;
        progress(std::isfinite(fraction) && fraction >= 0 ? 0.9 * std::min(fraction, 1.0) : 0.0);
    };
}

const std::string whisperInstead =
    "Run murmel setup --whisper again later, or set AUREN_WHISPER_MODEL_FILE to a whisper.cpp model file you already "
    "have, then run murmel setup --whisper.";

// A failed transfer keeps what arrived in the staging folder, and says so.
// False, with nothing else done, when the hub refuses the file and the
// dependencies name a checkpoint to convert instead.
bool whisperDownload(const fs::path& staging, std::string_view model, const PinnedFile& pin,
                     const WhisperModelsDependencies& deps, const Progress& progress, std::stop_token token) {
    const PinnedFile below = whisperPinBelow(staging, model, pin);
    // The hub is asked for the pin's own relative path, while `below` holds the local place with
    // the folders in front.
    const std::string url = PinnedFiles::hubURL(deps.hubBase, DeepTranscriptionModel::repository, deps.revision,
                                                pin.relativePath);
    try {
        PinnedDownload::transfer(staging, below, url, deps.fetch,
                                 PinnedDownload::Phase{whisperTransferProgress(progress), token, deps.env});
    } catch (const CancellationError&) {
        // This handler has to stand before the one for std::exception, which could otherwise
        // report a cancellation as a failed download.
        throw;
    } catch (const HubRefusal& refusal) {
        // A transfer that is stopped may end with some other error, so the token is asked before
        // the failure is put into words.
        if (token.stop_requested()) throw CancellationError();
        whisperLog().error("Deep transcription model download refused: HTTP %{public}s",
                           {std::to_string(refusal.status())});
        // Only 403 and 404 lead to the conversion. Another status, such as 500, is reported as a
        // refusal even when a checkpoint is named.
        if (deps.checkpoint && (refusal.status() == 403 || refusal.status() == 404)) return false;
        throw AurenError::unavailable(
            DownloadLeftovers::refusedSentence(refusal, DownloadLeftovers::bytesBelow(staging), whisperInstead));
    } catch (const std::exception& failure) {
        if (token.stop_requested()) throw CancellationError();
        whisperLog().error("Deep transcription model download failed: %{public}s", {"AurenError"});
        throw AurenError::unavailable(DownloadLeftovers::failedSentence(
            whisperSubject, failure.what(), DownloadLeftovers::bytesBelow(staging), "murmel setup --whisper"));
    }
    // Stands outside the try block, so the sentence about a damaged file reaches the caller
    // without being wrapped in the one for a failed download. No progress is reported for the
    // hashing.
    PinnedDownload::verify(staging, below,
                           "The downloaded deep transcription model is damaged and was deleted. Run murmel setup "
                           "--whisper again.",
                           PinnedDownload::Phase{nullptr, token, deps.env});
    return true;
}

// The size of the converted file at its place in the staging folder.
std::int64_t whisperConvertedSize(const fs::path& staging, std::string_view model, const PinnedFile& pin,
                                  const SystemEnv& env) {
    // The size is taken from the opened descriptor, so it belongs to the file that was opened
    // beneath the staging folder. An empty file is refused, since isInstalled accepts a recorded
    // size only above zero.
    const auto file = BeneathFolder::open(staging, whisperPinBelow(staging, model, pin).relativePath, false, env);
    struct stat status {};
    if (!file || ::fstat(file->file.get(), &status) != 0 || status.st_size <= 0)
        throw AurenError::io("The converted model file " + pin.fileName() + " cannot be read.");
    return status.st_size;
}

// `phase`: the progress of the copy, the token and the environment of every file step.
void whisperCopy(const fs::path& source, const fs::path& staging, std::string_view model,
                 const PinnedFile& pin, const Notice& notice, const PinnedDownload::Phase& phase) {
    const PinnedFile below = whisperPinBelow(staging, model, pin);
    const std::string name = whisperFileName(pin);
    std::error_code error;
    // Resolving a link makes the notice name the file actually copied; if that fails, the name as
    // given is shown.
    const fs::path resolved = fs::weakly_canonical(source, error);
    if (notice) notice("Copying " + (error ? source : resolved).filename().string() + "…");
    // The copy first lies under the separate name from copyPin. It takes the model file's name in
    // promoteCopy, after its digest has been checked, so a copy that fails the check does not
    // stand in the model's place.
    PinnedDownload::copy(source, staging, below,
                         "That file is not " + name + " as published (its size differs).", phase);
    whisperCheckCancelled(phase.token);
    PinnedDownload::verify(staging, PinnedDownload::copyPin(below),
                           "That file is not " + name + " as published (its SHA-256 differs), so it was not used.",
                           PinnedDownload::Phase{nullptr, phase.token, phase.env});
    PinnedDownload::promoteCopy(staging, below, phase.env);
}

// `source`: the user's file the model was copied from, none for a download.
void whisperLoadCheck(const fs::path& modelFile, const std::optional<fs::path>& source, bool converted,
                      const WhisperModelsDependencies& deps, std::stop_token token) {
    try {
        deps.loadCheck(modelFile, token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        if (token.stop_requested()) throw CancellationError();
        // Tested before `source`, because a converted checkpoint folder has a source as well and
        // would otherwise get the sentence about a model file.
        if (converted) {
            throw AurenError::unavailable(
                "The model converted from " + (source ? source->filename().string() : "the downloaded checkpoint") +
                " could not be loaded by whisper.cpp " + parenthesized(failure.what()) +
                ", so it was not installed.");
        }
        if (source) {
            throw AurenError::unavailable(
                source->filename().string() + " could not be loaded as a whisper.cpp model " +
                parenthesized(failure.what()) + ", so it was not used and its copy was deleted. Set " +
                "AUREN_WHISPER_MODEL_FILE to another whisper.cpp model file, or unset it to download the built-in "
                "model with murmel setup --whisper.");
        }
        throw AurenError::unavailable("The deep transcription model was downloaded but could not be loaded on this "
                                      "computer " + parenthesized(failure.what()) +
                                      ". Run murmel setup --whisper --force to download it again.");
    }
}

// After a failed install, what it made goes: a copy of the user's file
// (`copyPlaced`: moved to the model file's place), and the staging folder
// when no byte of a download is left in it to resume.
void whisperLeaveNothingMade(const fs::path& root, const fs::path& staging, const PinnedFile& below, bool copied,
                             bool copyPlaced, const SystemEnv& env) {
    // Runs while setUp handles the first failure. Exceptions from the removal are logged and
    // dropped, so that the first one is what the caller sees.
    try {
        if (copied) {
            for (const auto& made : {PinnedDownload::copyPin(below).relativePath, below.relativePath}) {
                // Before the copy is promoted, a file in the model's place is not this run's work
                // and may belong to an earlier download, so it is left alone.
                if (made == below.relativePath && !copyPlaced) continue;
                if (const auto parts = PinnedFiles::components(made)) AtomicFile::removeTree(*parts, staging, env);
            }
        }
    } catch (...) {
        whisperLog().error("Could not remove the copy a failed deep transcription model install made");
    }
    DownloadLeftovers::removeUnlessKept(root, staging.filename().string(), env);
}

void whisperAlreadyInstalled(const Notice& notice, const Progress& progress) {
    if (notice) notice("The deep transcription model is already installed.");
    if (progress) progress(1.0);
}

}  // namespace

// An optional without a value is left out instead of being written as null. A plain download or
// copy therefore records no fileSize, and isInstalled falls back on the pin's size.
void to_json(nlohmann::json& j, const Marker& value) {
    j = nlohmann::json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["model"] = value.model;
    j["repository"] = value.repository;
    j["installedAt"] = value.installedAt;
    if (value.fileSize) j["fileSize"] = *value.fileSize;
    if (value.convertedFrom) j["convertedFrom"] = *value.convertedFrom;
}

// Lists the same fields that to_json writes; a field added to one has to be added to the other, or
// it is lost on a round trip.
constexpr auto whisperModelsMarkerReadFields =
    AUREN_JSON_FIELDS(Marker, schemaVersion, model, repository, installedAt, fileSize, convertedFrom);

void fromJSON(const JSONReader& reader, Marker& out) { JSONFields::decode(reader, out, whisperModelsMarkerReadFields); }

// Built on the first call and kept for the life of the process, so the reference may be held.
const PinnedFile& pinnedModel() {
    static const PinnedFile pin{std::string(DeepTranscriptionModel::modelFileName), 1624555275,
                                "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69", ""};
    return pin;
}

// Adds one folder for each part of the repository name: "a/b" gives base/models/a/b. Empty parts
// are skipped, so "a//b" and "a/b/" give the same folder.
fs::path hubFolder(const fs::path& base, std::string_view repository) {
    fs::path folder = base / "models";
    std::size_t start = 0;
    // The start may equal the length after a trailing slash; substr then returns an empty part,
    // which is skipped, and the loop ends.
    while (start <= repository.size()) {
        const auto slash = repository.find('/', start);
        const auto part = repository.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty()) folder /= std::string(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return folder;
}

fs::path modelFolder(const fs::path& base, std::string_view model) {
    return hubFolder(base, DeepTranscriptionModel::repository) / std::string(model);
}

// Needs a readable marker that names this model and a file of the right size beneath the folder.
// Missing pieces, unreadable JSON and exceptions all give false, so callers need no error
// handling. The digest is not compared here; setUp checks it where the pin has one.
bool isInstalled(const fs::path& folder, std::string_view model, const PinnedFile& pin, const SystemEnv& env) {
    try {
        const auto bytes = AtomicFile::readIfPresent(folder / std::string(markerName), whisperMarkerLimit, env);
        if (!bytes) return false;
        const auto marker = AurenJSON::decode<Marker>(*bytes);
        if (marker.model != model) return false;
        const PinnedFile below = whisperPinBelow(folder, model, pin);
        const auto file = BeneathFolder::open(folder, below.relativePath, false, env);
        if (!file) return false;
        struct stat status {};
        if (::fstat(file->file.get(), &status) != 0) return false;
        // A recorded size comes first because a converted file can differ in length from the
        // published one. If it does not match, the pin's size still decides, and without a pinned
        // size a file of at least one byte counts.
        if (marker.fileSize && status.st_size == *marker.fileSize && status.st_size > 0) return true;
        return pin.pinnedSize() ? status.st_size == *pin.pinnedSize() : status.st_size > 0;
    } catch (...) {
        return false;
    }
}

// Goes through the conditions of isInstalled again to say which one failed. Nothing is returned
// when the model is accepted, and also when neither marker nor file is there, since a model that
// was not set up needs no explanation.
std::optional<std::string> notAccepted(const fs::path& folder, std::string_view model, const PinnedFile& pin,
                                       const SystemEnv& env) {
    const fs::path file = modelFolder(folder, model) / pin.relativePath;
    const fs::path markerFile = folder / std::string(markerName);
    const std::string notUsed = ", so it is not used.";
    if (isInstalled(folder, model, pin, env)) return std::nullopt;
    try {
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // present and gets a sentence.
        const bool present = fs::symlink_status(file, error).type() != fs::file_type::not_found && !error;
        const auto bytes = AtomicFile::readIfPresent(markerFile, whisperMarkerLimit, env);
        if (!bytes) {
            if (!present) return std::nullopt;
            return "The model file " + file.string() + " was not installed by murmel setup --whisper (" +
                   markerFile.string() + " is missing)" + notUsed;
        }
        Marker marker;
        try {
            marker = AurenJSON::decode<Marker>(*bytes);
        } catch (...) {
            return "The model's record " + markerFile.string() + " cannot be read" + notUsed;
        }
        if (marker.model != model)
            return "The model's record " + markerFile.string() + " names the model " + marker.model + ", not " +
                   std::string(model) + notUsed;
        std::optional<BeneathFolder> opened;
        try {
            // An exception here means the path could not be opened as a regular file inside the
            // folder, whereas an empty result means that the file is missing; the two get
            // different sentences.
            opened = BeneathFolder::open(folder, whisperPinBelow(folder, model, pin).relativePath, false, env);
        } catch (...) {
            return "The model file " + file.string() + " is not a regular file inside the model's folder" + notUsed;
        }
        if (!opened) return "The model file " + file.string() + " is missing.";
        struct stat status {};
        if (::fstat(opened->file.get(), &status) != 0) return "The model file " + file.string() + " cannot be read.";
        // The marker's size goes before the pin's. With no size in the marker, a pin of 1624555275
        // and a file of 1000 bytes, the sentence gives both numbers.
        if (const auto size = marker.fileSize ? marker.fileSize : pin.pinnedSize(); size && status.st_size != *size)
            return "The model file " + file.string() + " holds " + std::to_string(status.st_size) + " bytes, not the " +
                   std::to_string(*size) + " bytes of " + pin.fileName() + " as published" + notUsed;
        return std::nullopt;
    } catch (...) {
        // An unexpected failure gives no explanation instead of an error, as this function only
        // adds detail to a refusal made elsewhere.
        return std::nullopt;
    }
}

bool lockIsHeld(const fs::path& root, std::string_view model, const SystemEnv& env) {
    return ModelInstallLock::isHeld(whisperLockFile(root, model), env);
}

// The install is looked at before the lock, so a model stays "installed" while a forced set-up
// replaces it. Copies and conversions hold the same lock and show as downloading too.
DeepModelStatus status(const fs::path& root, std::string_view model, const PinnedFile& pin, const SystemEnv& env) {
    if (isInstalled(root / std::string(model), model, pin, env)) return DeepModelStatus::installed;
    if (lockIsHeld(root, model, env)) return DeepModelStatus::downloading;
    return DeepModelStatus::notInstalled;
}

// An installed model in `final` is not touched until the publish step, so a forced run that fails
// before it leaves the old model usable. After a failure or a stop, the exception is rethrown once
// the clean-up is done.
void setUp(const fs::path& root, std::string_view model, bool force, const std::optional<fs::path>& source,
           const Notice& notice, const Progress& progress, const WhisperModelsDependencies& deps,
           std::stop_token token) {
    const fs::path final = root / std::string(model);
    const fs::path staging = root / (std::string(model) + ".download");
    const PinnedFile& pin = deps.pin;
    const SystemEnv& env = deps.env;
    // This first look takes no lock and creates no folder, so a repeated set-up returns at once.
    if (!force && isInstalled(final, model, pin, env)) return whisperAlreadyInstalled(notice, progress);
    // A checkpoint folder is converted where it lies: the file made has no
    // digest to check beforehand.
    std::error_code folderError;
    // With an error code, is_directory returns false for a path it cannot examine; such a source
    // is treated as a file, and the copy reports the failure.
    const bool sourceFolder = source && std::filesystem::is_directory(*source, folderError);
    if (!sourceFolder) PinnedDownload::requireUsablePin(pin);
    if (source && !sourceFolder) {
        const PinnedFile below = whisperPinBelow(staging, model, pin);
        whisperRefuseOwnFiles(*source, {modelFolder(final, model) / pin.relativePath, staging / below.relativePath,
                                        staging / PinnedDownload::copyPin(below).relativePath});
    }

    whisperEnsureFolder(root, env);
    ModelInstallLock lock = whisperLock(root, model, deps, token);
    // Asked again under the lock, because another process may have finished the install while this
    // one waited.
    if (!force && isInstalled(final, model, pin, env)) {
        lock.releaseRemoving();
        return whisperAlreadyInstalled(notice, progress);
    }
    const PinnedFile below = whisperPinBelow(staging, model, pin);
    // These two flags tell the handler below what this run made: a copy in the model's place, or a
    // conversion that may have left a partial file.
    bool copyPlaced = false;
    bool converting = false;
    try {
        // A forced run drops what an earlier download left, so the transfer starts from the first
        // byte.
        if (force) AtomicFile::removeTree({staging.filename().string()}, root, env);

        const std::string size = "(" + deps.shownName + ", " + deps.sizeText + ")…";
        if (!source && notice) {
            notice(AtomicFile::isFolder(staging, env) ? "Resuming the deep transcription model download " + size
                                                 : "Downloading the deep transcription model " + size);
        }
        // Comes after the notice, which looks for this folder to tell a resumed download from a
        // new one; created earlier, it would make each download read as resumed.
        whisperEnsureFolder(staging, env);
        try {
            // A marker left by an earlier attempt must not stand beside a new file. A failure here
            // is passed over, because the marker is written again before publishing.
            AtomicFile::removeTree({std::string(markerName)}, staging, env);
        } catch (...) {
        }

        std::optional<std::string> convertedFrom;
        if (sourceFolder) {
            if (notice) notice("Reading the Whisper checkpoint in " + source->filename().string() + "…");
            // Set before the folder is made, so a failure from here on removes the file the
            // conversion began.
            converting = true;
            const fs::path folder = modelFolder(staging, model);
            whisperEnsureFolder(folder, env);
            if (notice) notice("Converting the checkpoint into a whisper.cpp model file (" + pin.fileName() + ")…");
            deps.convert({WhisperCheckpointFiles::in(*source), folder / pin.relativePath,
                          [&](double fraction) {
                              // A fraction that is not finite is dropped, not reported as 0, so
                              // the progress shown does not fall back.
                              if (progress && std::isfinite(fraction)) progress(0.9 * std::clamp(fraction, 0.0, 1.0));
                          },
                          token, env});
            convertedFrom = source->string();
        } else if (source) {
            whisperCopy(*source, staging, model, pin, notice,
                        PinnedDownload::Phase{whisperTransferProgress(progress), token, env});
            // Reached once the copy is checked and promoted; an exception before that leaves the
            // flag false.
            copyPlaced = true;
        } else if (!whisperDownload(staging, model, pin, deps, progress, token)) {
            // whisperDownload returns false only when the dependencies name a checkpoint, so the
            // optional holds a value here.
            const WhisperCheckpointPins& checkpoint = *deps.checkpoint;
            if (notice) {
                notice("The model hub does not serve " + pin.fileName() + "; downloading the checkpoint " +
                       checkpoint.repository + " to convert instead…");
            }
            const fs::path folder = modelFolder(staging, model);
            whisperEnsureFolder(folder, env);
            converting = true;
            WhisperCheckpointDownload{staging, checkpoint, deps.hubBase, deps.fetch, folder / pin.relativePath,
                                      "murmel setup --whisper", notice, progress, deps.convert, token, env}
                .run();
            convertedFrom = checkpoint.repository + "@" + checkpoint.revision;
        }
        whisperCheckCancelled(token);

        if (notice) notice("Checking that the model loads on this computer (the first load can take a few minutes)…");
        // The file is loaded while still in the staging folder, so a model that whisper.cpp
        // rejects does not replace an installed one.
        whisperLoadCheck(modelFolder(staging, model) / pin.relativePath, source, convertedFrom.has_value(), deps, token);
        whisperCheckCancelled(token);
        if (progress) progress(0.97);

        Marker marker{1, std::string(model), std::string(DeepTranscriptionModel::repository), deps.now()};
        if (convertedFrom) {
            // A checkpoint fetched from the hub is recorded under its own repository; a folder of
            // the user's has none to name.
            marker.repository = deps.checkpoint && !sourceFolder ? deps.checkpoint->repository : "";
            // The length of a converted file is known only now. It is recorded so that isInstalled
            // can recognise a file whose size differs from the pin's.
            marker.fileSize = whisperConvertedSize(staging, model, pin, env);
            marker.convertedFrom = convertedFrom;
        }
        // Written into the staging folder before publishing, so the model and its marker arrive in
        // the final folder together.
        AtomicFile::writeJSON(nlohmann::json(marker), staging / std::string(markerName), 0600, env);
        ModelPublish::publish(staging, final, whisperSubject, env);
    } catch (...) {
        // A failed install leaves nothing it made but a download to resume.
        if (converting) {
            // A second exception from the removal is caught here, so the rethrow below still
            // carries the first failure.
            try {
                if (const auto parts = PinnedFiles::components(below.relativePath))
                    AtomicFile::removeTree(*parts, staging, env);
            } catch (...) {
                whisperLog().error("Could not remove the file a failed conversion made");
            }
        }
        // After a conversion the copy clean-up is skipped: the converted file is already removed
        // above, and no copy was made.
        whisperLeaveNothingMade(root, staging, below, source.has_value() && !converting, copyPlaced, env);
        // Released after the clean-up, so a process waiting for the lock does not start on a
        // folder that is still being emptied.
        lock.releaseRemoving();
        throw;
    }
    // A finished install leaves the model, no lock file.
    lock.releaseRemoving();
    whisperLog().info("Deep transcription model installed");
    if (progress) progress(1.0);
}

// Takes the install lock, so the folders are not removed under a running set-up. The root is
// created first because the lock file lies in it, even when nothing was installed. The empty token
// means that the wait for the lock cannot be cancelled.
void remove(const fs::path& root, std::string_view model, const WhisperModelsDependencies& deps) {
    whisperEnsureFolder(root, deps.env);
    ModelInstallLock lock = whisperLock(root, model, deps, {});
    AtomicFile::removeTree({std::string(model)}, root, deps.env);
    AtomicFile::removeTree({std::string(model) + ".download"}, root, deps.env);
    lock.releaseRemoving();
}

std::string readyMessage(std::string_view displayName) {
    return "Ready: deep transcription model (" + std::string(displayName) + ", whisper.cpp).";
}

std::string creditsLine() {
    return "Whisper by OpenAI (MIT), converted to the ggml format by the whisper.cpp project (MIT); see "
           "THIRD_PARTY_NOTICES.md.";
}

std::string ownFileCreditsLine() {
    return "Whisper by OpenAI (MIT), in a whisper.cpp model file of your own; see THIRD_PARTY_NOTICES.md.";
}

// The marker's convertedFrom decides between the two texts. A missing or unreadable marker gives
// the standard line, so credits can be shown in each case.
std::string creditsLine(const fs::path& folder, const SystemEnv& env) {
    try {
        const auto bytes = AtomicFile::readIfPresent(folder / std::string(markerName), whisperMarkerLimit, env);
        if (bytes && AurenJSON::decode<Marker>(*bytes).convertedFrom) {
            return "Whisper by OpenAI (MIT), converted to whisper.cpp's ggml format on this computer; see "
                   "THIRD_PARTY_NOTICES.md.";
        }
    } catch (...) {
    }
    return creditsLine();
}

std::string missingModelMessage() {
    static const std::string message(DeepTranscriptionModel::missingModelMessage);
    return message;
}

}  // namespace WhisperModels

}  // namespace auren
