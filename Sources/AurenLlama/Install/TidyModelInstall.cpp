#include "AurenLlama/Install/TidyModelInstall.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Install/TidyModelDownload.hpp"
#include "AurenLlama/Install/TidyModelFiles.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/BeneathFolder.hpp"
#include "AurenStorage/Models/ModelPublish.hpp"

namespace auren::TidyModelInstall {

namespace fs = std::filesystem;

namespace {

const Log& tidyInstallLog() {
    static const Log log("tidy");
    return log;
}

void tidyInstallCheckStop(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

void tidyAlreadyInstalled(const Notice& notice, const Progress& progress) {
    if (notice) notice("The Tidy Up model is already installed.");
    if (progress) progress(1.0);
}

ModelInstallLock tidyInstallLock(const fs::path& root, const Seams& seams, std::stop_token token) {
    const ModelInstallLock::Texts texts{
        "Cannot open the Tidy Up model's install lock.",
        "The Tidy Up model is being installed by another process; wait for it to finish, then try again."};
    return ModelInstallLock::acquire(TidyModel::lockFile(root), texts, seams.sleep, std::move(token));
}

std::string tidyNotPublished(std::string_view why) {
    return "That file is not " + std::string(TidyModel::fileName) + " as published (" + std::string(why) + ")";
}

fs::path tidyResolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

void tidyRefuseOwnFiles(const fs::path& resolved, const fs::path& root) {
    for (const auto& own : {TidyModel::file(root), TidyModel::partialFile(root), TidyModel::copyFile(root)}) {
        if (tidyResolved(own) == resolved) {
            throw AurenError::invalidInput(
                "That file is one of the Tidy Up model's own files; give a copy kept elsewhere.");
        }
    }
}

void tidyCopyBytes(int input, const BeneathFolder& target, const std::string& shown, std::stop_token token) {
    std::vector<char> block(TidyModelFetch::blockSize);
    while (true) {
        tidyInstallCheckStop(token);
        const ssize_t count = ::read(input, block.data(), block.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
        if (count == 0) break;
        std::string_view rest(block.data(), static_cast<std::size_t>(count));
        while (!rest.empty()) {
            const ssize_t written = ::write(target.file.get(), rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw AurenError::io("Cannot write " + target.name + ": " + systemReason(errno) + ".");
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    if (::fsync(target.file.get()) != 0)
        throw AurenError::io("Cannot save " + target.name + ": " + systemReason(errno) + ".");
}

// The staging file matches the pin, or it is deleted and the install fails.
void tidyVerify(const fs::path& staging, bool copied, const TidyModelPin& pin, const Seams& seams,
                const Progress& progress, std::stop_token token) {
    std::optional<std::string> refusal;
    if (pin.sha256.empty()) {
        try {
            seams.loadCheck(staging);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& failure) {
            refusal = tidyNotPublished("llama.cpp cannot load it: " + std::string(failure.what())) +
                      ", so it was not used.";
        }
        if (!refusal && progress) progress(1.0);
    } else {
        const double base = copied ? 0.5 : 0.8;
        if (TidyModelFiles::sha256(staging, base, progress, token) != pin.sha256) {
            refusal = copied ? tidyNotPublished("its SHA-256 differs") + ", so it was not used."
                             : std::string("The downloaded Tidy Up model is damaged and was deleted. Run murmel "
                                           "setup --tidy-model again.");
        }
    }
    if (!refusal) return;
    TidyModelFiles::removeIfPresent(staging);
    throw AurenError::incomplete(*refusal);
}

bool tidyEmptyOrMissing(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode) && status.st_size == 0;
}

void tidyRemoveQuietly(const fs::path& file) {
    try {
        TidyModelFiles::removeIfPresent(file);
    } catch (const std::exception&) {
    }
}

}  // namespace

Seams Seams::live() {
    return {
        .loadCheck = [](const fs::path& file) { LlamaModel model(file, 512); },
        .sleep = [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
    };
}

bool isInstalled(const fs::path& root, const TidyModelPin& pin) {
    struct stat status {};
    if (::lstat(TidyModel::file(root).c_str(), &status) != 0) return false;
    return S_ISREG(status.st_mode) && static_cast<std::int64_t>(status.st_size) == pin.size;
}

void copy(const fs::path& source, const fs::path& copyFile, const fs::path& root, std::int64_t size,
          const Notice& notice, const Progress& progress, std::stop_token token) {
    const fs::path resolved = tidyResolved(source);
    tidyRefuseOwnFiles(resolved, root);
    const std::string shown = shownInput(resolved.filename().string());
    UniqueFD input(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input) throw AurenError::io("Cannot open " + shown + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode) || static_cast<std::int64_t>(status.st_size) != size)
        throw AurenError::invalidInput(tidyNotPublished("its size differs") + ".");
    if (notice) notice("Copying " + shown + "…");
    TidyModelFiles::removeIfPresent(copyFile);
    const auto target = BeneathFolder::open(copyFile.parent_path(), copyFile.filename().string(), true);
    if (!target) throw AurenError::io("Cannot create " + copyFile.filename().string() + ".");
    tidyCopyBytes(input.get(), *target, shown, token);
    if (progress) progress(0.5);
}

void setUp(bool force, const std::optional<fs::path>& source, const fs::path& root, const TidyModelFetch::Fetch& fetch,
           const Notice& notice, const Progress& progress, std::stop_token token) {
    setUp(force, source, root, TidyModelPin::qwen(), fetch, notice, progress, Seams::live(), std::move(token));
}

void setUp(bool force, const std::optional<fs::path>& source, const fs::path& root, const TidyModelPin& pin,
           const TidyModelFetch::Fetch& fetch, const Notice& notice, const Progress& progress, const Seams& seams,
           std::stop_token token) {
    if (!force && isInstalled(root, pin)) return tidyAlreadyInstalled(notice, progress);
    if (!source && pin.sha256.empty()) {
        throw AurenError::unavailable(
            "This build of Murmel has no SHA-256 for the Tidy Up model; download the file yourself and install it "
            "with murmel setup --tidy-model --from FILE.");
    }
    TidyModelFiles::ensurePrivateDirectory(root);
    ModelInstallLock lock = tidyInstallLock(root, seams, token);
    if (!force && isInstalled(root, pin)) return tidyAlreadyInstalled(notice, progress);

    const fs::path staging = source ? TidyModel::copyFile(root) : TidyModel::partialFile(root);
    try {
        if (source) {
            copy(*source, staging, root, pin.size, notice, progress, token);
        } else {
            if (force) TidyModelFiles::removeIfPresent(staging);
            TidyModelDownload::download(
                staging, pin.size, fetch, notice,
                [&progress](double fraction) {
                    if (progress) progress(0.8 * fraction);
                },
                token);
        }
    } catch (...) {
        // A transfer that got no byte leaves nothing to resume: neither its
        // empty file nor the lock file stays.
        if (tidyEmptyOrMissing(staging)) {
            tidyRemoveQuietly(staging);
            lock.releaseRemoving();
        }
        throw;
    }
    tidyInstallCheckStop(token);
    if (notice) notice("Checking the file…");
    tidyVerify(staging, source.has_value(), pin, seams, progress, token);

    ModelPublish::publish(staging, TidyModel::file(root), "the Tidy Up model");
    tidyRemoveQuietly(TidyModel::partialFile(root));
    tidyRemoveQuietly(TidyModel::copyFile(root));
    tidyInstallLog().info("Tidy Up model installed");
    if (progress) progress(1.0);
}

Removal remove(const fs::path& root, const Seams& seams) {
    Removal removal;
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0 && errno == ENOENT) return removal;
    const ModelInstallLock lock = tidyInstallLock(root, seams, {});
    removal.model = TidyModelFiles::removeIfPresent(TidyModel::file(root));
    removal.unfinished = TidyModelFiles::removeIfPresent(TidyModel::partialFile(root));
    removal.unfinished = TidyModelFiles::removeIfPresent(TidyModel::copyFile(root)) || removal.unfinished;
    return removal;
}

}  // namespace auren::TidyModelInstall
