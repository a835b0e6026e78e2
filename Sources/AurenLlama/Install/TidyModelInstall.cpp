#include "AurenLlama/Install/TidyModelInstall.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelName.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenLlama/Engine/GGUFHeader.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Install/TidyModelDownload.hpp"
#include "AurenLlama/Install/TidyModelFiles.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Models/DownloadFile.hpp"
#include "AurenStorage/Models/DownloadLeftovers.hpp"
#include "AurenStorage/Models/FileDigest.hpp"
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
    return ModelInstallLock::acquire(TidyModel::lockFile(root), texts,
                                     {seams.sleep, std::move(token), ModelInstallLock::attempts, seams.env});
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
    for (const auto& own : {TidyModel::file(root), TidyModel::installedFile(root), TidyModel::partialFile(root),
                            TidyModel::copyFile(root)}) {
        if (tidyResolved(own) == resolved) {
            throw AurenError::invalidInput(
                "That file is one of the Tidy Up model's own files; give a copy kept elsewhere.");
        }
    }
}

// Reads `input` to its end in blocks, handing each to `block`; after each,
// `progress` gets base + span × bytes read ÷ size.
template <typename Block>
void tidyReadBlocks(int input, const std::string& shown, std::int64_t size, double base, double span,
                    const Progress& progress, const std::stop_token& token, Block&& block) {
    std::vector<char> buffer(TidyModelFetch::blockSize * 8);
    const double divisor = size < 2 ? 1.0 : static_cast<double>(size);
    std::int64_t read = 0;
    while (true) {
        tidyInstallCheckStop(token);
        const ssize_t count = ::read(input, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
        if (count == 0) break;
        block(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        read += count;
        if (progress) progress(base + span * std::min(1.0, static_cast<double>(read) / divisor));
    }
}

std::string tidyOtherDigest() { return tidyNotPublished("its SHA-256 differs") + ", so it was not used."; }

// Why a GGUF file that is not the pinned one cannot be the local model (cut
// short, no chat template, an architecture the llama.cpp built in does not
// load); nothing when it can be.
std::optional<std::string> tidyOtherModelRefusal(const GGUFHeader& header, const fs::path& resolved,
                                                 const std::string& shown, std::int64_t size) {
    if (header.neededBytes > size) {
        return shown + " is cut short: it holds " + std::to_string(size) + " of the " +
               std::to_string(header.neededBytes) + " bytes its GGUF header describes, so it was not used.";
    }
    if (!header.hasChatTemplate) {
        return shown + " has no chat template, so Tidy Up could not put its questions to it; it was not used.";
    }
    if (!LlamaModel::loadsArchitecture(resolved)) {
        return shown + " is a model of the " + (header.architecture.empty() ? "unnamed" : header.architecture) +
               " architecture, which this build of llama.cpp cannot load, so it was not used.";
    }
    return std::nullopt;
}

// The name a model goes by: its header's "general.name", else its file
// name without ".gguf", with its size when the name leaves it out.
std::string tidyModelName(const GGUFHeader& header, const fs::path& resolved) {
    return TidyModelName::named({header.name, header.sizeLabel, header.parameters, resolved.filename().string()});
}

// Bytes in decimal units with one decimal: "5.7 GB", "0.3 MB".
std::string tidyAmount(std::int64_t bytes) {
    const bool gigabytes = bytes >= 950'000'000;
    const std::int64_t unit = gigabytes ? 100'000'000 : 100'000;
    const std::int64_t tenths = (std::max<std::int64_t>(bytes, 0) + unit / 2) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (gigabytes ? " GB" : " MB");
}

// Room for the copy beside the folder's other files: the free space, plus
// what an earlier copy file (deleted before the copy) takes.
void tidyCheckSpace(const fs::path& root, std::int64_t size, const Seams& seams) {
    if (!seams.freeBytes) return;
    const auto free = seams.freeBytes(root);
    if (!free) return;
    std::int64_t reclaimed = 0;
    struct stat status {};
    if (::lstat(TidyModel::copyFile(root).c_str(), &status) == 0 && S_ISREG(status.st_mode)) reclaimed = status.st_size;
    if (*free + reclaimed >= size) return;
    throw AurenError::unavailable("There is not enough free space for the Tidy Up model: it needs " +
                                  tidyAmount(size) + " in " + shownInput(root.string()) + ", and " +
                                  tidyAmount(*free) + " are free.");
}

// The user's file to install from, opened once: refused when it is one of
// the model's own files; then judged before anything is written: the pinned
// file (its size and digest the pin's), or another chat model in GGUF form
// that llama.cpp loads, its digest read once; then copied from the same open
// file, the copy hashed again as it is written.
struct TidySource {
    UniqueFD file;
    fs::path resolved;
    std::string shown;
    std::int64_t size = 0;
    bool pinned = false;   // the pin's file, not another model
    std::string name;      // the model's name
    std::string fileName;  // its file's name once installed
    std::string sha256;    // as read before the copy; empty for a pin without digest

    static TidySource open(const fs::path& source, const fs::path& root, const TidyModelPin& pin);
    // Of another size than the pin's: a chat model llama.cpp loads, else refused.
    void judgeHeader(const TidyModelPin& pin);
    void check(const TidyModelPin& pin, const Notice& notice, const Progress& progress, std::stop_token token);
    // The SHA-256 of what was written.
    std::string copy(const fs::path& copyFile, const Notice& notice, const Progress& progress, std::stop_token token,
                     const SystemEnv& env) const;
};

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
    TidyModelFiles::removeIfPresent(staging, seams.env);
    throw AurenError::incomplete(*refusal);
}

void tidyRemoveQuietly(const fs::path& file, const SystemEnv& env) {
    try {
        TidyModelFiles::removeIfPresent(file, env);
    } catch (const std::exception&) {
    }
}

TidySource TidySource::open(const fs::path& source, const fs::path& root, const TidyModelPin& pin) {
    TidySource opened;
    opened.resolved = tidyResolved(source);
    tidyRefuseOwnFiles(opened.resolved, root);
    opened.shown = shownInput(opened.resolved.filename().string());
    opened.file = UniqueFD(::open(opened.resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.file) throw AurenError::io("Cannot open " + opened.shown + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(opened.file.get(), &status) != 0)
        throw AurenError::io("Cannot read " + opened.shown + ": " + systemReason(errno) + ".");
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput(tidyNotPublished("its size differs") + ".");
    opened.size = static_cast<std::int64_t>(status.st_size);
    opened.pinned = opened.size == pin.size;
    opened.name = std::string(TidyModel::displayName);
    opened.fileName = std::string(TidyModel::fileName);
    return opened;
}

void TidySource::judgeHeader(const TidyModelPin& pin) {
    if (size == pin.size) return;
    const auto header = GGUFHeader::read(resolved);
    if (!header) throw AurenError::invalidInput(tidyNotPublished("its size differs") + ".");
    if (const auto refusal = tidyOtherModelRefusal(*header, resolved, shown, size))
        throw AurenError::invalidInput(*refusal);
    pinned = false;
    name = tidyModelName(*header, resolved);
    fileName = TidyModelName::installedFileName(resolved.filename().string());
}

void TidySource::check(const TidyModelPin& pin, const Notice& notice, const Progress& progress,
                       std::stop_token token) {
    if (pinned && pin.sha256.empty()) return;
    if (notice) notice("Checking " + shown + "…");
    const double divisor = size < 2 ? 1.0 : static_cast<double>(size);
    const auto digest = FileDigest::of(
        file.get(), FileDigest::Algorithm::sha256, shown,
        [&](std::int64_t read) {
            if (progress) progress(0.5 * std::min(1.0, static_cast<double>(read) / divisor));
        },
        std::move(token));
    sha256 = digest.hex;
    if (!pinned || digest.hex == pin.sha256) return;
    // The pin's size but not its bytes: another chat model of that size is
    // still one, anything else is not the published file.
    const auto header = GGUFHeader::read(resolved);
    if (!header) throw AurenError::incomplete(tidyOtherDigest());
    if (const auto refusal = tidyOtherModelRefusal(*header, resolved, shown, size))
        throw AurenError::invalidInput(*refusal);
    pinned = false;
    name = tidyModelName(*header, resolved);
    fileName = TidyModelName::installedFileName(resolved.filename().string());
}

std::string TidySource::copy(const fs::path& copyFile, const Notice& notice, const Progress& progress,
                             std::stop_token token, const SystemEnv& env) const {
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        throw AurenError::io("Cannot read " + shown + ": " + systemReason(errno) + ".");
    if (notice) notice("Copying " + shown + "…");
    TidyModelFiles::removeIfPresent(copyFile, env);
    DownloadFile target = DownloadFile::open(copyFile.parent_path(), copyFile.filename().string(), env);
    SHA256 digest;
    const double base = sha256.empty() ? 0.0 : 0.5;
    tidyReadBlocks(file.get(), shown, size, base, 0.5, progress, token, [&](std::string_view block) {
        digest.update(block.data(), block.size());
        target.append(block);
    });
    target.flush();
    // The file changed since it was checked: what was copied is not it.
    const std::string written = digest.hexDigest();
    if (!sha256.empty() && written != sha256) {
        TidyModelFiles::removeIfPresent(copyFile, env);
        throw AurenError::incomplete(pinned ? tidyOtherDigest()
                                            : shown + " changed while it was copied, so it was not used.");
    }
    return written;
}

// The model's speed on this computer, timed on `file`; nothing when there is
// no timing or it failed (the model still installs: its calls then get their
// callers' own time limits).
std::optional<LocalModelSpeed> tidyMeasure(const fs::path& file, const std::string& name, const Seams& seams,
                                           const Notice& notice) {
    if (!seams.measure) return std::nullopt;
    if (notice) notice("Timing " + name + " on this computer…");
    try {
        return seams.measure(file, seams.env);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& failure) {
        tidyInstallLog().notice("Tidy Up model not timed: %{public}s", {failure.what()});
        return std::nullopt;
    }
}

// The file a record names under `root`: its own name, else the pinned one.
fs::path tidyFileOf(const fs::path& root, const TidyModelRecord& record) {
    return root / record.fileName.value_or(std::string(TidyModel::fileName));
}

// The record of the installed file, written once the file is in place.
void tidyWriteRecord(const fs::path& root, TidyModelRecord record, const SystemEnv& env) {
    if (!record.stamp(tidyFileOf(root, record)))
        throw AurenError::io("Cannot read " + shownInput(tidyFileOf(root, record).filename().string()) +
                             " after it was installed.");
    AtomicFile::write(record.encoded(), TidyModel::recordFile(root), 0600, env);
}

// The installed file is the one recorded. One whose identity changed since
// (touched, copied back in place) but whose bytes are still the recorded
// ones is recorded again with its identity now, so that status stops
// reading it whole; it must keep that identity while it is read.
bool tidyInstalledAsRecorded(const fs::path& root, const Seams& seams, const std::stop_token& token) {
    const auto record = TidyModelRecord::read(root);
    if (!record) return false;
    const fs::path installed = TidyModel::installedFile(root);
    TidyModelRecord before = *record;
    if (!before.stamp(installed) || before.size != record->size) return false;
    if (before == *record) return true;
    if (TidyModelFiles::sha256(installed, 0.0, nullptr, token) != record->sha256) return false;
    TidyModelRecord after = *record;
    if (!after.stamp(installed) || after != before) return false;
    AtomicFile::write(after.encoded(), TidyModel::recordFile(root), 0600, seams.env);
    return true;
}

// An installed pinned file that has no record yet (installed before records
// were kept): trusted once its SHA-256 is the pin's, and recorded. The file
// must keep its identity while it is read.
bool tidyAdopt(const fs::path& root, const TidyModelPin& pin, const Seams& seams, const Progress& progress,
               const std::stop_token& token) {
    if (pin.sha256.empty() || TidyModelRecord::read(root)) return false;
    TidyModelRecord before;
    if (!before.stamp(TidyModel::file(root)) || before.size != pin.size) return false;
    if (TidyModelFiles::sha256(TidyModel::file(root), 0.0, progress, token) != pin.sha256) return false;
    TidyModelRecord after;
    if (!after.stamp(TidyModel::file(root)) || after != before) return false;
    after.name = std::string(TidyModel::displayName);
    after.sha256 = pin.sha256;
    after.speed = tidyMeasure(TidyModel::file(root), after.name, seams, nullptr);
    tidyWriteRecord(root, after, seams.env);
    return true;
}

}  // namespace

Seams Seams::live(const SystemEnv& env) {
    return {
        .loadCheck = [](const fs::path& file) { LlamaModel model(file, 512); },
        .sleep = [](BootClock::duration duration, std::stop_token token) { return sleepFor(duration, token); },
        .freeBytes = [](const fs::path& folder) -> std::optional<std::int64_t> {
            // The folder may not exist yet: the room is that of its nearest
            // existing parent.
            fs::path at = folder;
            struct statvfs status {};
            while (::statvfs(at.c_str(), &status) != 0) {
                if (errno != ENOENT || !at.has_relative_path() || at == at.parent_path()) return std::nullopt;
                at = at.parent_path();
            }
            return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
        },
        .measure = [](const fs::path& file, const SystemEnv& env) {
            LlamaModel model(file, 1024);
            const auto timing = model.time(256, 32, [&env] {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(env.bootNow().time_since_epoch());
            });
            return LocalModelTimeLimit::speedOf(timing.promptTokens, timing.promptSeconds, timing.answerTokens,
                                                timing.answerSeconds);
        },
        .env = env,
    };
}

bool isInstalled(const fs::path& root) {
    const auto record = TidyModelRecord::read(root);
    return record && record->describes(TidyModel::installedFile(root));
}

void setUp(bool force, const std::optional<fs::path>& source, const fs::path& root, const TidyModelPin& pin,
           const TidyModelFetch::Fetch& fetch, const Notice& notice, const Progress& progress, const Seams& seams,
           std::stop_token token) {
    if (!force && (tidyInstalledAsRecorded(root, seams, token) || tidyAdopt(root, pin, seams, nullptr, token)))
        return tidyAlreadyInstalled(notice, progress);
    if (!source && pin.sha256.empty()) {
        throw AurenError::unavailable(
            "This build of Murmel has no SHA-256 for the Tidy Up model; download the file yourself and install it "
            "with murmel setup --tidy-model --from FILE.");
    }
    // A file of the user's is judged before anything is made or written:
    // what its header shows, the room for it and its digest, read once.
    std::optional<TidySource> copied;
    if (source) {
        copied = TidySource::open(*source, root, pin);
        copied->judgeHeader(pin);
        tidyCheckSpace(root, copied->size, seams);
        copied->check(pin, notice, progress, token);
    }
    AtomicFile::ensurePrivateDirectory(root, seams.env);
    ModelInstallLock lock = tidyInstallLock(root, seams, token);
    if (!force && isInstalled(root)) {
        lock.releaseRemoving();
        return tidyAlreadyInstalled(notice, progress);
    }

    const fs::path staging = source ? TidyModel::copyFile(root) : TidyModel::partialFile(root);
    // The file installed before, under its own name: it goes once the new
    // one is in place and recorded.
    const fs::path previous = TidyModel::installedFile(root);
    TidyModelRecord record;
    try {
        if (copied) {
            record.name = copied->name;
            record.fileName = copied->fileName;
            record.sha256 = copied->copy(staging, notice, progress, token, seams.env);
        } else {
            if (force) TidyModelFiles::removeIfPresent(staging, seams.env);
            TidyModelDownload::download(staging, pin.size, fetch, notice,
                                        {.progress =
                                             [&progress](double fraction) {
                                                 if (progress) progress(0.8 * fraction);
                                             },
                                         .token = token,
                                         .env = seams.env});
            record.name = std::string(TidyModel::displayName);
            record.fileName = std::string(TidyModel::fileName);
            record.sha256 = pin.sha256;
        }
        tidyInstallCheckStop(token);
        if (!copied) {
            if (notice) notice("Checking the file…");
            tidyVerify(staging, false, pin, seams, progress, token);
        } else if (copied->pinned && pin.sha256.empty()) {
            tidyVerify(staging, true, pin, seams, progress, token);
        }
        record.speed = tidyMeasure(staging, record.name, seams, notice);
        tidyInstallCheckStop(token);
        // The old record goes first: until the new one is written the
        // installed file is trusted by nothing.
        TidyModelFiles::removeIfPresent(TidyModel::recordFile(root), seams.env);
        ModelPublish::publish(staging, tidyFileOf(root, record), "the Tidy Up model", seams.env);
        tidyWriteRecord(root, record, seams.env);
    } catch (...) {
        // A failed install leaves nothing it made but a download to resume:
        // a copy goes (the user's file is still there), and so does a
        // download file that holds no byte, and the lock file.
        if (copied) {
            tidyRemoveQuietly(staging, seams.env);
        } else {
            DownloadLeftovers::removeUnlessKept(root, staging.filename().string(), seams.env);
        }
        lock.releaseRemoving();
        throw;
    }
    tidyRemoveQuietly(TidyModel::partialFile(root), seams.env);
    tidyRemoveQuietly(TidyModel::copyFile(root), seams.env);
    if (previous != tidyFileOf(root, record)) tidyRemoveQuietly(previous, seams.env);
    // A finished install leaves the model and its record, no lock file.
    lock.releaseRemoving();
    tidyInstallLog().info("Tidy Up model installed: %{public}s", {record.name});
    if (progress) progress(1.0);
}

Removal remove(const fs::path& root, const Seams& seams) {
    Removal removal;
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0 && errno == ENOENT) return removal;
    ModelInstallLock lock = tidyInstallLock(root, seams, {});
    const fs::path installed = TidyModel::installedFile(root);
    TidyModelFiles::removeIfPresent(TidyModel::recordFile(root), seams.env);
    removal.model = TidyModelFiles::removeIfPresent(installed, seams.env);
    if (installed != TidyModel::file(root)) {
        removal.model = TidyModelFiles::removeIfPresent(TidyModel::file(root), seams.env) || removal.model;
    }
    removal.unfinished = TidyModelFiles::removeIfPresent(TidyModel::partialFile(root), seams.env);
    removal.unfinished =
        TidyModelFiles::removeIfPresent(TidyModel::copyFile(root), seams.env) || removal.unfinished;
    lock.releaseRemoving();
    return removal;
}

}  // namespace auren::TidyModelInstall
