#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDiarization/ModelInstallStatus.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

class DiarizationEngine;

// The speaker-diarization models on disk: where they live, which files make
// a good install, how a folder compares with that list, and how a new copy
// is brought into a staging folder beside the install, verified, test-loaded
// and swapped into place without ever leaving a half-written install.
//
// In the models folder M, for the install folder M/N:
//   N/<repositoryFolderName>/...            the pinned files
//   N/<repositoryFolderName>/.engine-revision  the revision marker
//   .N.install.lock                          the install lock (0600, kept)
//   N.partial-<UUID>/                        one staging folder per running
//                                            install or manifest recording
// Installs and recordings into one models folder exclude each other across
// processes through the lock, tried once without waiting; the status check
// never locks.
namespace DiarizationModels {

// The hub repository and the revision PinnedModels::files() was recorded
// from (CC BY 4.0; the hub serves it only to users who accepted its
// conditions, with their access token).
inline constexpr std::string_view repository = "pyannote/speaker-diarization-community-1";
inline constexpr std::string_view revision = "3533c8cf8e369892e6b79ff1bf80f7b0286a54ee";
inline constexpr std::string_view repositoryFolderName = "speaker-diarization";
inline constexpr std::string_view revisionMarkerName = ".engine-revision";
inline constexpr std::string_view hubBase = "https://huggingface.co";
inline constexpr std::string_view missingModelsMessage =
    "Speaker models are missing or damaged. Run murmel setup --speakers to install them.";

// The repository's name without its owner, "@", the first 12 characters of
// the revision.
std::string folderName();
// ModelPaths::models() / folderName().
std::filesystem::path defaultDirectory();
std::filesystem::path repoFolder(const std::filesystem::path& directory);

std::string readyMessage(std::string_view engineName, std::string_view engineVersion);
// The download's size as set-up announces it: "about <n> MB" of the
// pinned files (PinnedModels::files()), in decimal megabytes.
std::string downloadSizeText();
std::string creditsLine();

enum class MarkerState { missing, current, mismatched };
// The marker in a repository folder: current when it names `revision`
// (surrounding white space ignored); anything unreadable, not a regular
// file, over 1,024 bytes, not UTF-8 or naming another revision is
// mismatched. Never fails. The marker is opened through the file steps of
// `env`.
MarkerState readMarker(const std::filesystem::path& repositoryFolder, const SystemEnv& env);

using Notice = std::function<void(const std::string& text)>;
// Fractions from 0 to 1, from any thread.
using Progress = std::function<void(double fraction)>;
// Fills `destination`/<repositoryFolderName>/ with the model files (and the
// marker, where the source has one).
using Download =
    std::function<void(const std::filesystem::path& destination, const Progress& progress, std::stop_token token)>;
// Loads the models of an install or staging folder once; fails when they
// cannot be used.
using LoadCheck = std::function<void(const std::filesystem::path& folder, std::stop_token token)>;

// notInstalled, verified or corrupt with the problem paths in the order
// found. Reads and hashes every pinned file; never fails. An empty pinned
// list is never verified. The files are opened through the file steps of
// `env`.
ModelInstallStatus status(const std::filesystem::path& directory, const std::vector<PinnedFile>& pinned,
                          const SystemEnv& env);

// One set-up or install of the speaker models.
struct SetUpRequest {
    std::filesystem::path directory;
    std::vector<PinnedFile> pinned;
    // Set-up only: install again over a verified install that loads.
    bool force = false;
    // Fills the staging folder (engineDownload, copyFrom, or a test's own).
    Download download;
    LoadCheck check;
    // Set-up only: whom it tells what it does (none: nobody).
    Notice notice{};
    Progress progress{};
    std::stop_token token{};
    // Whose file steps and lock the install's checks, staging folder,
    // lock and publication go through.
    std::reference_wrapper<const SystemEnv> env;
};

// Makes sure `request.directory` holds a verified install that loads: an
// install that is verified and loads is left alone (unless `force`);
// otherwise a new copy is downloaded, verified and test-loaded in a staging
// folder and published. Progress: up to 0.85 during the download, 0.9 once
// verified, 1.0 once published. Errors are AurenError sentences; a stop of
// `token` is a CancellationError.
void setUp(const SetUpRequest& request);

// Installs unconditionally, without set-up's status check and notices
// (`force` and `notice` are not used).
void install(const SetUpRequest& request);

// Downloads a fresh copy into a staging folder beside `directory`, lists
// its repository folder (ModelTreeDigest::manifest) and throws the copy
// away; `directory` is never touched. Progress up to 0.95, then 1.0.
// The lock and the staging folder go through the file steps of `env`.
std::vector<PinnedFile> recordManifest(const std::filesystem::path& directory, const Download& download,
                                       const Progress& progress, const SystemEnv& env, std::stop_token token = {});

// How the manifest recording prints a list: one line a file ("<path>\t<size>\t<sha256>"),
// then "<count> files; tree digest <ModelTreeDigest::digest>.".
std::string manifestLine(const PinnedFile& file);
std::string manifestSummary(const std::vector<PinnedFile>& files);

// The pinned files fetched from `base` at the pinned revision with the
// model-download kit (each one resumed, size- and digest-checked), placed
// below <destination>/<repositoryFolderName>/, through the file steps of
// `env` (which outlives the download).
Download engineDownload(std::string base, ModelFetch fetch, std::vector<PinnedFile> pinned, const SystemEnv& env);
// The pinned files and the marker copied from the user's folder `source`,
// through the file steps of `env` (which outlives the download).
Download copyFrom(std::filesystem::path source, std::vector<PinnedFile> pinned, const SystemEnv& env);
// One load of the install or staging folder with `engine`, the models then
// dropped.
LoadCheck engineLoadCheck(std::shared_ptr<DiarizationEngine> engine);

}  // namespace DiarizationModels

}  // namespace auren
