#include "AurenDiarization/DiarizationModels.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenDiarization/DiarizationEngine.hpp"
#include "AurenDiarization/DiarizationLog.hpp"
#include "AurenDiarization/ModelPaths.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"
#include "AurenDiarization/PinnedModels.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"

namespace auren::DiarizationModels {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t speakerMarkerLimit = 1024;
constexpr std::string_view speakerStrayFile = "plda-parameters.json";
const char* const speakerSetUpHint = "Check the network connection, then run murmel setup --speakers again.";

std::string speakerLower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

std::string speakerTrimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// A progress value made safe and scaled: not finite or not above 0 gives 0,
// above 1 gives 1.
Progress speakerScaledProgress(const Progress& progress, double scale) {
    return [progress, scale](double fraction) {
        if (!progress) return;
        const double safe = std::isfinite(fraction) && fraction > 0 ? std::min(fraction, 1.0) : 0.0;
        progress(safe * scale);
    };
}

// Every problem of one pinned file, adding to the evidence that an install
// was ever made.
void speakerInspectPin(const fs::path& repo, const PinnedFile& pin, std::vector<std::string>& problems,
                       int& evidence, const SystemEnv& env) {
    if (!PinnedFiles::components(pin.relativePath)) {
        problems.push_back(pin.relativePath);
        return;
    }
    std::optional<BeneathFolder> file;
    try {
        file = BeneathFolder::open(repo, pin.relativePath, false, env);
    } catch (...) {
        problems.push_back(pin.relativePath);
        ++evidence;
        return;
    }
    if (!file) {
        problems.push_back(pin.relativePath);
        return;
    }
    ++evidence;
    struct stat status {};
    if (::fstat(file->file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != pin.size) {
        problems.push_back(pin.relativePath);
        return;
    }
    try {
        const auto digest = FileDigest::of(file->file.get(), FileDigest::Algorithm::sha256, pin.relativePath,
                                           nullptr, {});
        if (digest.size != status.st_size || digest.hex != speakerLower(pin.sha256)) {
            problems.push_back(pin.relativePath);
        }
    } catch (...) {
        problems.push_back(pin.relativePath);
    }
}

void speakerRemoveLeftovers(const fs::path& models, const std::string& name, const SystemEnv& env) {
    std::vector<std::string> leftovers;
    if (DIR* dir = ::opendir(models.c_str())) {
        const std::string prefix = name + ".partial-";
        while (const dirent* entry = ::readdir(dir)) {
            const std::string entryName = entry->d_name;
            if (entryName.size() > prefix.size() && entryName.compare(0, prefix.size(), prefix) == 0) {
                leftovers.push_back(entryName);
            }
        }
        ::closedir(dir);
    }
    for (const auto& leftover : leftovers) {
        try {
            AtomicFile::removeTree({leftover}, models, env);
        } catch (...) {
            DiarizationLog::log().error("Could not remove a speaker-model staging folder");
        }
    }
}

// Runs `body` in a new staging folder beside `directory`, under the install
// lock; the staging folder is removed and the lock released on every path.
void withStagingFolder(const fs::path& directory, const SystemEnv& env,
                       const std::function<void(const fs::path&)>& body) {
    const fs::path models = directory.parent_path();
    const std::string name = directory.filename().string();
    try {
        AtomicFile::ensurePrivateDirectory(models, env);
    } catch (const AurenError&) {
        throw AurenError::io("Cannot create the model folder " + models.string() + ".");
    }
    const ModelInstallLock::Texts texts{
        "Cannot open the speaker-model install lock in " + models.string() + ".",
        "Speaker models are being installed by another murmel setup --speakers; wait for it to finish, then try "
        "again."};
    const auto noWait = [](BootClock::duration, std::stop_token) { return false; };
    ModelInstallLock lock = ModelInstallLock::acquire(models / ("." + name + ".install.lock"), texts,
                                                      ModelInstallLock::Waiting{noWait, {}, 1, env});
    speakerRemoveLeftovers(models, name, env);
    const std::string stagingName = name + ".partial-" + newUUIDString();
    const fs::path staging = models / stagingName;
    try {
        AtomicFile::ensurePrivateDirectory(staging, env);
    } catch (const AurenError&) {
        throw AurenError::io("Cannot create a folder for the speaker-model download in " + models.string() + ".");
    }
    const auto removeStaging = [&] {
        try {
            AtomicFile::removeTree({stagingName}, models, env);
        } catch (...) {
            DiarizationLog::log().error("Could not remove a speaker-model staging folder");
        }
    };
    try {
        body(staging);
    } catch (...) {
        // A failed install leaves nothing it made: no staging folder (a
        // later run starts afresh) and no lock file.
        removeStaging();
        lock.releaseRemoving();
        throw;
    }
    removeStaging();
}

void speakerDownload(const Download& download, const fs::path& staging, const Progress& progress,
                     std::stop_token token) {
    try {
        download(staging, progress, token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        if (token.stop_requested()) throw CancellationError();
        DiarizationLog::log().error("Speaker-model download failed: %{public}s", {DiarizationLog::errorType(failure)});
        // A hub that refuses the user's access says what to do itself; the
        // network is not the reason.
        if (const auto* refusal = dynamic_cast<const AurenError*>(&failure);
            refusal != nullptr && refusal->kind() == AurenError::Kind::permissionDenied) {
            throw *refusal;
        }
        // Nothing of a failed speaker-model download is kept.
        if (const auto* refusal = dynamic_cast<const HubRefusal*>(&failure)) {
            throw AurenError::unavailable(DownloadLeftovers::refusedSentence(
                *refusal, 0,
                "Run murmel setup --speakers again later; while the hub refuses it, this build cannot install the "
                "speaker models."));
        }
        throw AurenError::unavailable("Could not download the speaker models " + parenthesized(failure.what()) +
                                      ". " + speakerSetUpHint);
    }
}

void speakerLoadCheck(const LoadCheck& check, const fs::path& folder, std::stop_token token) {
    try {
        check(folder, token);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        if (token.stop_requested()) throw CancellationError();
        throw AurenError::unavailable("The speaker models are verified but could not be loaded on this computer " +
                                      parenthesized(failure.what()) + ".");
    }
}

void speakerInstallBody(const fs::path& staging, const SetUpRequest& request) {
    const Progress& progress = request.progress;
    const std::stop_token& token = request.token;
    speakerDownload(request.download, staging, speakerScaledProgress(progress, 0.85), token);
    DiarizationLog::throwIfStopped(token);
    const ModelInstallStatus downloaded = status(staging, request.pinned, request.env);
    if (downloaded.kind == ModelInstallStatus::Kind::notInstalled) {
        throw AurenError::incomplete(std::string("The speaker-model download produced no files. ") + speakerSetUpHint);
    }
    if (downloaded.kind == ModelInstallStatus::Kind::corrupt) {
        const std::size_t count = downloaded.files.size();
        DiarizationLog::log().error("Downloaded speaker models failed verification: %{public}s files",
                                 {std::to_string(count)});
        throw AurenError::incomplete("The downloaded speaker models failed verification: " +
                                     (count == 1 ? std::string("1 file differs") : std::to_string(count) + " files differ") +
                                     " from the pinned list. Run murmel setup --speakers again; if it keeps failing, "
                                     "the download source has changed.");
    }
    if (progress) progress(0.9);
    speakerLoadCheck(request.check, staging, token);
    DiarizationLog::throwIfStopped(token);
    ModelPublish::publish(staging, request.directory, "the speaker models", request.env);
    DiarizationLog::log().info("Speaker models installed");
    if (progress) progress(1.0);
}

AurenError speakerNoManifest() {
    return AurenError::unavailable(
        "This build of Murmel has no pinned speaker-model manifest; it cannot install speaker models.");
}

PinnedFile speakerPinBelowStaging(const PinnedFile& pin) {
    PinnedFile below = pin;
    below.relativePath = std::string(repositoryFolderName) + "/" + pin.relativePath;
    return below;
}

// How often one file's transfer is tried in one download.
constexpr int speakerTransferAttempts = 3;

// The length of the partial file a transfer left below the staging folder
// (0 when there is none).
std::int64_t speakerPartialLength(const fs::path& staging, const PinnedFile& below, const SystemEnv& env) {
    try {
        const auto file = BeneathFolder::open(staging, below.relativePath, false, env);
        struct stat status {};
        if (!file || ::fstat(file->file.get(), &status) != 0) return 0;
        return static_cast<std::int64_t>(status.st_size);
    } catch (...) {
        return 0;
    }
}

// Progress over the bytes of all pinned files.
struct SpeakerByteProgress {
    Progress progress;
    std::int64_t total = 0;
    std::int64_t done = 0;

    Progress forFile(const PinnedFile& pin) const {
        return [this, size = std::max<std::int64_t>(pin.size, 0)](double fraction) {
            if (!progress || total <= 0) return;
            const double safe = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
            progress((static_cast<double>(done) + safe * static_cast<double>(size)) / static_cast<double>(total));
        };
    }
};

}  // namespace

std::string folderName() {
    std::string_view name = repository;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return std::string(name) + "@" + std::string(revision.substr(0, 12));
}

fs::path defaultDirectory() { return ModelPaths::models() / folderName(); }

fs::path repoFolder(const fs::path& directory) { return directory / std::string(repositoryFolderName); }

std::string readyMessage(std::string_view engineName, std::string_view engineVersion) {
    return "Ready: speaker models (" + std::string(engineName) + " " + std::string(engineVersion) + ", " +
           folderName() + ").";
}

std::string downloadSizeText() {
    std::int64_t total = 0;
    for (const auto& pin : PinnedModels::files()) total += std::max<std::int64_t>(pin.size, 0);
    return "about " + std::to_string((total + 500000) / 1000000) + " MB";
}

std::string creditsLine() {
    return "Speaker models by their publishers on the model hub (" + std::string(repository) +
           "), under the licences given there; see THIRD_PARTY_NOTICES.md.";
}

MarkerState readMarker(const fs::path& repositoryFolder, const SystemEnv& env) {
    try {
        const auto file = BeneathFolder::open(repositoryFolder, revisionMarkerName, false, env);
        if (!file) return MarkerState::missing;
        struct stat status {};
        if (::fstat(file->file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > speakerMarkerLimit) {
            return MarkerState::mismatched;
        }
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        const ssize_t count = ::pread(file->file.get(), bytes.data(), bytes.size(), 0);
        if (count != static_cast<ssize_t>(bytes.size()) || !UTF8::isValid(bytes)) return MarkerState::mismatched;
        return speakerTrimmed(bytes) == revision ? MarkerState::current : MarkerState::mismatched;
    } catch (...) {
        return MarkerState::mismatched;
    }
}

ModelInstallStatus status(const fs::path& directory, const std::vector<PinnedFile>& pinned, const SystemEnv& env) {
    const fs::path repo = repoFolder(directory);
    struct stat repoStatus {};
    const bool found = ::lstat(repo.c_str(), &repoStatus) == 0;
    if (!found && (errno == ENOENT || errno == ENOTDIR)) return ModelInstallStatus::notInstalled();
    std::vector<std::string> problems;
    if (!found || !S_ISDIR(repoStatus.st_mode)) {
        problems.emplace_back(revisionMarkerName);
        for (const auto& pin : pinned) problems.push_back(pin.relativePath);
        return ModelInstallStatus::corrupt(std::move(problems));
    }
    int evidence = 0;
    switch (readMarker(repo, env)) {
        case MarkerState::current: evidence = 1; break;
        case MarkerState::mismatched:
            problems.emplace_back(revisionMarkerName);
            evidence = 1;
            break;
        case MarkerState::missing: problems.emplace_back(revisionMarkerName); break;
    }
    for (const auto& pin : pinned) speakerInspectPin(repo, pin, problems, evidence, env);
    struct stat stray {};
    if (::lstat((directory / std::string(speakerStrayFile)).c_str(), &stray) == 0 || errno != ENOENT) {
        problems.push_back("../" + std::string(speakerStrayFile));
    }
    if (evidence == 0) return ModelInstallStatus::notInstalled();
    if (pinned.empty() || !problems.empty()) return ModelInstallStatus::corrupt(std::move(problems));
    return ModelInstallStatus::verified();
}

void setUp(const SetUpRequest& request) {
    const std::vector<PinnedFile>& pinned = request.pinned;
    const std::stop_token& token = request.token;
    const std::string label = std::string(repository) + "@" + std::string(revision.substr(0, 12)) + ", " +
                              downloadSizeText();
    const auto tell = [&](const std::string& text) {
        if (request.notice) request.notice(text);
    };
    // Nothing is announced that cannot happen.
    if (pinned.empty()) throw speakerNoManifest();
    const ModelInstallStatus current = status(request.directory, pinned, request.env);
    switch (current.kind) {
        case ModelInstallStatus::Kind::notInstalled: tell("Downloading speaker models (" + label + ")…"); break;
        case ModelInstallStatus::Kind::corrupt:
            tell("The installed speaker models are " + current.summary() + "; downloading them again (" + label +
                 ")…");
            break;
        case ModelInstallStatus::Kind::verified:
            if (request.force) {
                tell("Downloading the speaker models again (" + label + ")…");
                break;
            }
            try {
                request.check(request.directory, token);
                tell("Speaker models are already installed, verified, and load on this computer.");
                return;
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception& failure) {
                if (token.stop_requested()) throw CancellationError();
                DiarizationLog::log().error("Verified speaker models failed to load; reinstalling");
                tell("The installed speaker models could not be loaded " + parenthesized(failure.what()) +
                     "; downloading them again (" + label + ")…");
            }
            break;
    }
    withStagingFolder(request.directory, request.env,
                      [&](const fs::path& staging) { speakerInstallBody(staging, request); });
}

void install(const SetUpRequest& request) {
    if (request.pinned.empty()) throw speakerNoManifest();
    withStagingFolder(request.directory, request.env,
                      [&](const fs::path& staging) { speakerInstallBody(staging, request); });
}

std::vector<PinnedFile> recordManifest(const fs::path& directory, const Download& download, const Progress& progress,
                                       const SystemEnv& env, std::stop_token token) {
    std::vector<PinnedFile> files;
    withStagingFolder(directory, env, [&](const fs::path& staging) {
        speakerDownload(download, staging, speakerScaledProgress(progress, 0.95), token);
        DiarizationLog::throwIfStopped(token);
        if (readMarker(repoFolder(staging), env) != MarkerState::current) {
            throw AurenError::incomplete("The downloaded speaker models are not revision " + std::string(revision) +
                                         ".");
        }
        files = ModelTreeDigest::manifest(repoFolder(staging), revisionMarkerName, env);
        if (progress) progress(1.0);
    });
    return files;
}

std::string manifestLine(const PinnedFile& file) {
    return file.relativePath + "\t" + std::to_string(file.size) + "\t" + file.sha256;
}

std::string manifestSummary(const std::vector<PinnedFile>& files) {
    return std::to_string(files.size()) + " files; tree digest " + ModelTreeDigest::digest(files) + ".";
}

Download engineDownload(std::string base, ModelFetch fetch, std::vector<PinnedFile> pinned, const SystemEnv& env) {
    return [base = std::move(base), fetch = std::move(fetch), pinned = std::move(pinned), &env](
               const fs::path& destination, const Progress& progress, std::stop_token token) {
        SpeakerByteProgress bytes{progress, 0, 0};
        for (const auto& pin : pinned) bytes.total += std::max<std::int64_t>(pin.size, 0);
        for (const auto& pin : pinned) {
            const std::string url = PinnedFiles::hubURL(base, repository, revision, pin.relativePath);
            const PinnedFile below = speakerPinBelowStaging(pin);
            // A transfer that ends early is resumed from what arrived, as
            // long as each try brings more of the file.
            for (int attempt = 1;; ++attempt) {
                const std::int64_t before = speakerPartialLength(destination, below, env);
                try {
                    PinnedDownload::transfer(destination, below, url, fetch,
                                             PinnedDownload::Phase{bytes.forFile(pin), token, env});
                    break;
                } catch (const AurenError& failure) {
                    if (failure.kind() == AurenError::Kind::permissionDenied || attempt >= speakerTransferAttempts ||
                        token.stop_requested() || speakerPartialLength(destination, below, env) <= before) {
                        throw;
                    }
                }
            }
            bytes.done += std::max<std::int64_t>(pin.size, 0);
        }
    };
}

Download copyFrom(fs::path source, std::vector<PinnedFile> pinned, const SystemEnv& env) {
    return [source = std::move(source), pinned = std::move(pinned), &env](
               const fs::path& destination, const Progress& progress, std::stop_token token) {
        SpeakerByteProgress bytes{progress, 0, 0};
        for (const auto& pin : pinned) bytes.total += std::max<std::int64_t>(pin.size, 0);
        for (const auto& pin : pinned) {
            PinnedDownload::requireUsablePin(pin);
            const PinnedFile below = speakerPinBelowStaging(pin);
            PinnedDownload::copy(source / pin.relativePath, destination, below,
                                 pin.relativePath + " in " + source.string() + " is not the pinned file (its size differs).",
                                 PinnedDownload::Phase{bytes.forFile(pin), token, env});
            PinnedDownload::promoteCopy(destination, below, env);
            bytes.done += std::max<std::int64_t>(pin.size, 0);
            DiarizationLog::throwIfStopped(token);
        }
        // The marker says which revision the folder holds; the status check
        // of the staging copy reads it like a download's.
        const auto marker = BeneathFolder::open(source, revisionMarkerName, false, env);
        if (!marker) return;
        struct stat status {};
        if (::fstat(marker->file.get(), &status) != 0 || status.st_size > speakerMarkerLimit) return;
        std::string text(static_cast<std::size_t>(status.st_size), '\0');
        if (::pread(marker->file.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
        AtomicFile::ensurePrivateDirectory(repoFolder(destination), env);
        AtomicFile::write(text, repoFolder(destination) / std::string(revisionMarkerName), 0600, env);
    };
}

LoadCheck engineLoadCheck(std::shared_ptr<DiarizationEngine> engine) {
    return [engine = std::move(engine)](const fs::path& folder, std::stop_token token) {
        if (!engine) throw AurenError::unavailable("this build of Murmel has no speaker-diarization engine");
        (void)engine->load(folder, token);
    };
}

}  // namespace auren::DiarizationModels
