#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenStorage/Models/ModelInstallLock.hpp"

// Installing, repairing, removing and asking after the natural voice packs
// below the models root (Voices/NaturalVoiceModels.hpp):
//
//   <root>/<pack>/                 the pack folder, its repository tree below Models/pocket-tts/
//   <root>/<pack>/installed.json   the install marker (NaturalVoiceMarker.hpp), written last
//   <root>/<pack>.download/        the staging folder a download grows in; kept when it fails
//   <root>/.<pack>.install.lock    held by every install, repair and removal of the pack
//   <root>/.install.lock           held by every set-up that has work to do
//
// A pack is ready when its marker names the pack and the pinned revision and
// every file of its inventory is a regular file of the recorded size.
namespace auren::NaturalVoiceModels {

// The network side of a set-up, bound by the caller (NaturalVoicePackHub
// binds the model hub's). Each may block; a stop of the token ends it with
// CancellationError.
struct Operations {
    // Fills the staging folder with the complete pack, telling its progress
    // (0…1).
    std::function<void(const std::filesystem::path& staging, NaturalVoicePack pack,
                       const std::function<void(double)>& progress, std::stop_token token)>
        download;
    // Loads the installed models and proves that they speak.
    std::function<void(const std::filesystem::path& folder, NaturalVoicePack pack, std::stop_token token)> warmUp;
    // Tidies an installed pack (the files of voices not offered go).
    std::function<void(const std::filesystem::path& folder, NaturalVoicePack pack)> finish;
    // Whether every expected file of the pack folder is intact.
    std::function<bool(const std::filesystem::path& folder, NaturalVoicePack pack, std::stop_token token)> verify;
};

// One set-up of a pack; `notice` and `progress` may be left empty.
struct SetUpRequest {
    std::filesystem::path root;
    NaturalVoicePack pack = NaturalVoicePack::english;
    // Start from nothing: the pack and staging folders are deleted first.
    bool force = false;
    Operations operations;
    // A line for the user; may be called from any thread.
    std::function<void(const std::string&)> notice;
    // The overall progress, 0…1; may be called from any thread.
    std::function<void(double)> progress;
    std::stop_token token{};
    // The pause between two tries of a busy lock; none: a real one.
    ModelInstallLock::Sleep sleep{};
};

inline constexpr std::string_view otherInstallMessage =
    "Other natural voices are being installed by another process; wait for that install to finish, then try again.";

// "<root>/<pack>.download".
std::filesystem::path stagingDirectory(const std::filesystem::path& root, NaturalVoicePack pack);
// "<root>/.<pack>.install.lock" and "<root>/.install.lock".
std::filesystem::path packLockFile(const std::filesystem::path& root, NaturalVoicePack pack);
std::filesystem::path rootLockFile(const std::filesystem::path& root);

// "The English natural voices are being installed by another process; wait
// for it to finish, then try again."
std::string busyMessage(NaturalVoicePack pack);

// The readiness test alone: the marker and the sizes of its inventory,
// nothing hashed, no lock.
bool isReady(const std::filesystem::path& root, NaturalVoicePack pack, const SystemEnv& env);

// `downloading` while another process holds the pack's install lock, else
// `installed` when the pack is ready and `notInstalled` otherwise. Never
// throws; trouble with the lock file falls back to the readiness test.
DeepModelStatus status(const std::filesystem::path& root, NaturalVoicePack pack, const SystemEnv& env);
// The packs that are ready and not being installed.
std::set<NaturalVoicePack> installedPacks(const std::filesystem::path& root, const SystemEnv& env);

// Installs, repairs or re-pins a pack: a ready pack is only tidied; an
// unverified one is verified and warmed up in place; one of another
// revision, damaged or unloadable goes back to staging, and the download
// goes on from the files it has. Errors: the busy messages of the two locks,
// "Could not download the natural voices: <why> …" for a failed download
// (a staging folder that kept no byte is removed, and a hub's refusal is said
// not to pass on a retry),
// "The natural voices were downloaded but could not be loaded on this
// computer (<why>). …" for a failed load after a download, CancellationError;
// folders, moves and the marker as they fail.
void setUp(const SetUpRequest& request, const SystemEnv& env);

// Deletes a pack folder and its staging folder under the pack's lock.
void remove(const std::filesystem::path& root, NaturalVoicePack pack, const SystemEnv& env,
            const ModelInstallLock::Sleep& sleep = {});

// Moves the folder `from` to `to` without ever replacing an entry there
// (renameat2 with RENAME_NOREPLACE through the environment's rename; a plain
// rename after a look where the file system has no exclusive rename).
// `what` is "into" or "back to": "Cannot move the natural voices <what>
// <to>: it already exists." or "…: <reason>.".
void move(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view what,
          const SystemEnv& env);

// A pack folder goes back to staging: moved there, or deleted when a
// staging folder is already there (which is kept).
void moveBack(const std::filesystem::path& folder, const std::filesystem::path& staging, const SystemEnv& env);

}  // namespace auren::NaturalVoiceModels
