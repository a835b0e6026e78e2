/*
 * Installs, checks and removes voice packs under a root folder, where a marker written after a
 * successful warm-up makes a pack count as ready. The set-up takes the pack's lock, then the
 * root's, drops the old marker and tries the files in place first. If those fail, they go back to
 * a staging folder, the download fills it, and a rename brings it into place. Status queries probe
 * the same pack lock without waiting, to tell a running operation from a finished one.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <exception>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstallLock.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren::NaturalVoiceModels {

namespace fs = std::filesystem;

namespace {

const Log& installLog() {
    static const Log log("reading");
    return log;
}

ModelInstallLock::Waiting installWaiting(const ModelInstallLock::Sleep& sleep, std::stop_token token,
                                         const SystemEnv& env) {
    ModelInstallLock::Sleep pause = sleep;
    if (!pause) pause = [](BootClock::duration duration, std::stop_token stop) { return sleepFor(duration, stop); };
    return ModelInstallLock::Waiting{std::move(pause), std::move(token), ModelInstallLock::attempts, env};
}

// An AurenError is replaced by one that names the folder; other exceptions pass through.
void installEnsurePrivateDirectory(const fs::path& folder, const SystemEnv& env) {
    try {
        AtomicFile::ensurePrivateDirectory(folder, env);
    } catch (const AurenError&) {
        throw AurenError::io("Cannot create the model folder " + folder.string() + ".");
    }
}

// A dangling link counts as existing, as it would still be in the way of a rename.
bool installExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Deletes the folder at `path` with everything in it, when it is there.
void installRemoveFolder(const fs::path& path, const SystemEnv& env) {
    AtomicFile::removeTree({path.filename().string()}, path.parent_path(), env);
}

// A marker that cannot be read or decoded counts as none, so the pack is merely not ready and the
// caller goes on.
std::optional<Marker> installReadMarker(const fs::path& folder, const SystemEnv& env) {
    try {
        const std::optional<std::string> text =
            AtomicFile::readIfPresent(folder / Marker::fileName, Marker::maximumBytes, env);
        if (!text) return std::nullopt;
        return Marker::decode(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Callers run this after the warm-up has succeeded, because the marker is what lets isReady answer
// true.
void installWriteMarker(NaturalVoicePack pack, const fs::path& folder, const SystemEnv& env) {
    Marker marker;
    marker.pack = pack;
    marker.repository = std::string(repository);
    marker.revision = std::string(revision);
    marker.installedAt = env.wallNow();
    // The list describes the folder at this moment; isReady later hands it to looksComplete.
    marker.files = NaturalVoicePackFiles::inventory(folder, pack);
    AtomicFile::write(marker.encoded(), folder / Marker::fileName, 0600, env);
}

// An operation may return normally although a stop was requested meanwhile, so the set-up asks
// again between steps.
void installThrowIfCancelled(std::stop_token token) {
    if (token.stop_requested()) throw CancellationError();
}

// What a failed operation of the set-up becomes: a cancellation stays one,
// and so does any error raised once the set-up was cancelled; else nothing
// (the caller decides).
void installPassCancellation(std::exception_ptr error, std::stop_token token) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        if (token.stop_requested()) throw CancellationError();
    }
}

std::string installDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "an unknown error";
    }
}

// Whether a staging folder holds a byte of a download to go on from.
bool installHoldsBytes(const fs::path& staging) {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(staging, fs::directory_options::none, error), end;
         !error && entry != end; entry.increment(error)) {
        // is_regular_file follows links, so without this a link to a file elsewhere would count as
        // downloaded bytes.
        if (entry->is_symlink(error)) continue;
        // On failure file_size returns the largest value, which is above zero; the final check of
        // `error` keeps that from counting as bytes.
        if (entry->is_regular_file(error) && entry->file_size(error) > 0 && !error) return true;
    }
    return false;
}

// The sentence of a download that failed: why, then what to do. A hub that
// refuses the files answers the same again; a download that kept bytes
// goes on from them.
std::string installDownloadFailure(std::exception_ptr error, bool kept) {
    std::string why = installDescription(error);
    // Avoids a doubled full stop, and tests for empty first because back() needs a character.
    if (!why.empty() && why.back() != '.') why += '.';
    std::string text = "Could not download the natural voices: " + why;
    std::optional<long> refused;
    // Rethrowing is how the stored exception's type is tested; any type but HubRefusal leaves
    // `refused` empty.
    try {
        std::rethrow_exception(error);
    } catch (const HubRefusal& refusal) {
        refused = refusal.status();
    } catch (...) {
    }
    if (refused) {
        text += " The model hub refused it (HTTP " + std::to_string(*refused) + "), so trying again will not help.";
        if (kept) text += " The files downloaded so far are kept.";
        return text;
    }
    text += " Check the network connection, then try again";
    return text + (kept ? "; the download resumes where it stopped." : ".");
}

// Warms up the pack in place and marks it ready; false when it must be
// downloaded again (the failure was logged).
bool installFinishInPlace(const SetUpRequest& request, const fs::path& folder, const SystemEnv& env) {
    // A marker that cannot be written also ends in the catch and returns false, as a failed
    // warm-up does; setUp then goes on to download.
    try {
        request.notice(std::string(preparingLine));
        request.operations.warmUp(folder, request.pack, request.token);
        // Thrown inside the try on purpose: the catch passes a cancellation on instead of
        // returning false.
        installThrowIfCancelled(request.token);
        installWriteMarker(request.pack, folder, env);
    } catch (...) {
        installPassCancellation(std::current_exception(), request.token);
        installLog().error("Natural voices did not load in place; checking their files again");
        return false;
    }
    return true;
}

}  // namespace

// The folder outlives a failed or cancelled download that left bytes, so a later set-up can go on
// from them.
fs::path stagingDirectory(const fs::path& root, NaturalVoicePack pack) {
    return root / (std::string(naturalVoicePackRawValue(pack)) + ".download");
}

// Lies in the root and not in the pack's folder, which is removed and renamed while the lock is
// held.
fs::path packLockFile(const fs::path& root, NaturalVoicePack pack) {
    return root / ("." + std::string(naturalVoicePackRawValue(pack)) + ".install.lock");
}

// One file for all packs of a root, locked after the pack's own.
fs::path rootLockFile(const fs::path& root) { return root / ".install.lock"; }

std::string busyMessage(NaturalVoicePack pack) {
    return "The " + std::string(naturalVoicePackLanguageName(pack)) +
           " natural voices are being installed by another process; wait for it to finish, then try again.";
}

// A marker for another pack or revision, or one without a file list, fails before any file is
// looked at.
bool isReady(const fs::path& root, NaturalVoicePack pack, const SystemEnv& env) {
    const fs::path folder = directory(root, pack);
    const std::optional<Marker> marker = installReadMarker(folder, env);
    if (!marker || marker->pack != pack || marker->revision != revision || !marker->files) return false;
    return NaturalVoicePackFiles::looksComplete(folder, pack, *marker->files);
}

DeepModelStatus status(const fs::path& root, NaturalVoicePack pack, const SystemEnv& env) {
    const auto ready = [&] { return isReady(root, pack, env) ? DeepModelStatus::installed : DeepModelStatus::notInstalled; };
    try {
        // Without O_CREAT a query leaves no lock file behind; a missing one means nobody holds it.
        // O_NONBLOCK keeps open from waiting if the path is a FIFO.
        const UniqueFD lock(::open(packLockFile(root, pack).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!lock) return ready();
        // A shared lock lets several queries run together and is refused while an exclusive one is
        // held. remove() locks the same file, so a removal under way can read as downloading too.
        if (env.files.lock(lock.get(), LOCK_SH | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? DeepModelStatus::downloading : ready();
        }
        // Worked out before the unlock, so that no set-up can change the folder during the check.
        const DeepModelStatus answer = ready();
        env.files.lock(lock.get(), LOCK_UN);
        return answer;
    } catch (const std::exception&) {
        return DeepModelStatus::notInstalled;
    }
}

std::set<NaturalVoicePack> installedPacks(const fs::path& root, const SystemEnv& env) {
    std::set<NaturalVoicePack> packs;
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        // A pack whose lock is held answers downloading and is left out.
        if (status(root, pack, env) == DeepModelStatus::installed) packs.insert(pack);
    }
    return packs;
}

void move(const fs::path& from, const fs::path& to, std::string_view what, const SystemEnv& env) {
    const std::string subject = "Cannot move the natural voices " + std::string(what) + " " + to.string();
    // RENAME_NOREPLACE makes the check for an existing target and the rename one step.
    if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    // These errors can mean that the file system lacks the flag, so the check is made by hand and
    // a plain rename follows.
    if (error == EINVAL || error == ENOTSUP) {
        struct stat status {};
        // Only ENOENT proves the target absent; any other lstat failure refuses the move, since a
        // plain rename could replace an empty folder.
        if (::lstat(to.c_str(), &status) == 0 || errno != ENOENT) throw AurenError::io(subject + ": it already exists.");
        if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return;
        error = errno;
    }
    throw AurenError::io(subject + ": " + systemReason(error) + ".");
}

// Either way `folder` is gone afterwards, which setUp relies on to fall through to the download. A
// staging folder already there wins, and the files in place are deleted.
void moveBack(const fs::path& folder, const fs::path& staging, const SystemEnv& env) {
    if (!installExists(staging)) {
        move(folder, staging, "back to", env);
    } else {
        installRemoveFolder(folder, env);
    }
}

void setUp(const SetUpRequest& given, const SystemEnv& env) {
    // Works on a copy so that missing callbacks become no-ops and can be called without a test.
    SetUpRequest request = given;
    if (!request.notice) request.notice = [](const std::string&) {};
    if (!request.progress) request.progress = [](double) {};
    const fs::path& root = request.root;
    const NaturalVoicePack pack = request.pack;
    const fs::path folder = directory(root, pack);
    const fs::path staging = stagingDirectory(root, pack);
    const ModelInstallLock::Waiting waiting = installWaiting(request.sleep, request.token, env);

    installEnsurePrivateDirectory(root, env);
    InstallLock packLock(packLockFile(root, pack), busyMessage(pack), waiting);
    // Asked under the pack lock, so a set-up that waited for another one finds its result and
    // returns without downloading.
    if (!request.force && isReady(root, pack, env)) {
        request.operations.finish(folder, pack);
        request.notice("The " + std::string(naturalVoicePackLanguageName(pack)) +
                       " natural voices are already installed.");
        request.progress(1.0);
        return;
    }
    // Taken after the ready check, so a pack already installed never waits for another pack's
    // set-up.
    InstallLock rootLock(rootLockFile(root), std::string(otherInstallMessage), waiting);

    // Must be read before the marker is removed below. With no readable marker the files are not
    // stale and go to verify.
    const std::optional<Marker> marker = installReadMarker(folder, env);
    const bool stale = marker && marker->revision != revision;
    // From here on the pack is not ready until a new marker is written.
    env.files.remove(AT_FDCWD, (folder / Marker::fileName).c_str(), 0);
    // With both folders gone, the steps below fall through to a download from nothing.
    if (request.force) {
        installRemoveFolder(staging, env);
        installRemoveFolder(folder, env);
    }
    if (stale && installExists(folder)) {
        installLog().notice("Natural voices are from another commit; checking their files against %{public}s",
                            {std::string(revision)});
        moveBack(folder, staging, env);
    }
    if (installExists(folder)) {
        bool intact = false;
        // A verify that throws leaves `intact` false and leads to a new download, unless the
        // set-up was cancelled.
        try {
            intact = request.operations.verify(folder, pack, request.token);
        } catch (...) {
            installPassCancellation(std::current_exception(), request.token);
        }
        if (!intact) {
            installLog().notice("Natural voices in place are not the pinned commit's; downloading them again");
            moveBack(folder, staging, env);
        }
    }
    // Files still here have passed verify, so a warm-up may be enough without a download.
    if (installExists(folder)) {
        if (installFinishInPlace(request, folder, env)) {
            request.operations.finish(folder, pack);
            request.progress(1.0);
            return;
        }
        moveBack(folder, staging, env);
    }

    // Asks whether staging exists before the next statement creates it.
    request.notice(downloadingLine(pack, installExists(staging)));
    installEnsurePrivateDirectory(staging, env);
    const auto report = [&request](double fraction) {
        // The download fills the first 0.9 of the progress: 0.5 reports 0.45, 1.2 is capped to
        // 0.9, and NaN or a negative fraction reports 0.
        request.progress(std::isfinite(fraction) && fraction >= 0 ? std::min(fraction, 1.0) * 0.9 : 0.0);
    };
    try {
        request.operations.download(staging, pack, report, request.token);
    } catch (...) {
        // Held here so that the clean-up below cannot replace it as the error reported.
        const std::exception_ptr failure = std::current_exception();
        // A staging folder with nothing to go on from goes.
        const bool kept = installHoldsBytes(staging);
        if (!kept) {
            try {
                installRemoveFolder(staging, env);
            } catch (const std::exception& removal) {
                installLog().error("Could not remove an empty natural voices download: %{public}s", {removal.what()});
            }
        }
        // Comes after the clean-up, so a cancelled download also keeps its bytes or loses its
        // empty folder.
        installPassCancellation(failure, request.token);
        throw AurenError::unavailable(installDownloadFailure(failure, kept));
    }
    // Stopping before the move leaves the files in staging, where the next set-up finds them.
    installThrowIfCancelled(request.token);
    // The target must be absent, and is: each path that reaches this point has moved or removed
    // `folder`.
    move(staging, folder, "into", env);

    request.notice(std::string(preparingLine));
    request.progress(0.92);
    try {
        request.operations.warmUp(folder, pack, request.token);
    } catch (...) {
        // The folder stays without a marker, so it is not ready, but the next set-up can verify
        // and warm it up in place.
        installPassCancellation(std::current_exception(), request.token);
        throw AurenError::unavailable("The natural voices were downloaded but could not be loaded on this computer (" +
                                      installDescription(std::current_exception()) +
                                      "). Try again, or download them again with --force.");
    }
    installThrowIfCancelled(request.token);
    installWriteMarker(pack, folder, env);
    // If this throws, the marker already stands, and the next set-up without force calls it again
    // through the ready branch.
    request.operations.finish(folder, pack);
    installLog().info("Natural voices installed");
    request.progress(1.0);
    // Released in the reverse of the order they were taken.
    rootLock.release();
    packLock.release();
}

void remove(const fs::path& root, NaturalVoicePack pack, const SystemEnv& env, const ModelInstallLock::Sleep& sleep) {
    // The root must exist before a lock file can be made in it.
    installEnsurePrivateDirectory(root, env);
    // The empty stop token means that no stop request can end this wait.
    InstallLock lock(packLockFile(root, pack), busyMessage(pack), installWaiting(sleep, {}, env));
    // The marker goes with the folder, and the staging folder goes too, so a later set-up has
    // nothing to resume from.
    installRemoveFolder(directory(root, pack), env);
    installRemoveFolder(stagingDirectory(root, pack), env);
}

}  // namespace auren::NaturalVoiceModels
