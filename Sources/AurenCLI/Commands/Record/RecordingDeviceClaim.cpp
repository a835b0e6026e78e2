/*
 * Detects two recordings of the same device by taking a flock on one file per device. devices()
 * turns the options into plain labels, and claim() hashes each label with the server name into a
 * file name, tries for the exclusive lock, notes the label as busy when that is refused, and then
 * keeps a shared lock. The same labels reach the user through warning(), so their wording is both
 * lock identity and message text. Changing a label changes the file it locks.
 */
#include "AurenCLI/Commands/Record/RecordingDeviceClaim.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Owns one locked descriptor and unlocks it on destruction. It cannot be copied, so a claim keeps
// it behind a shared_ptr: copies of the claim share the lock, and it is released once, with the
// last of them. The SystemEnv is only pointed to and must outlive every copy.
struct RecordingDeviceClaim::Held {
    Held(UniqueFD held, const SystemEnv& lockEnv) : fd(std::move(held)), env(&lockEnv) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { FileLock::unlock(std::move(fd), *env); }

    UniqueFD fd;
    const SystemEnv* env;
};

namespace {

// FNV-1a: a file name for a device of a sound server that stays the same
// from run to run and holds nothing of what was typed.
std::string claimFileName(const std::string& device, const std::string& server) {
    std::uint64_t hash = 14695981039346656037ull;
    // The newline keeps device and server apart, so "ab" with "c" and "a" with "bc" hash different
    // bytes. Reading as unsigned char keeps bytes above 127 from being sign-extended into the
    // hash.
    for (const unsigned char c : device + '\n' + server) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits, zero-padded, and the terminating zero.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(digits) + ".lock";
}

int lockRetryingSignals(const SystemEnv& env, int fd, int operation) {
    int result = 0;
    do {
        // Only an interrupted call is repeated; a non-blocking request that finds the lock taken
        // returns its failure at once.
        result = env.files.lock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

std::vector<std::string> RecordingDeviceClaim::devices(const RecordingOptions& options) {
    std::vector<std::string> devices;
    // A source that is neither system nor microphone alone passes both tests and gives two labels,
    // the microphone's first.
    if (options.source != AudioSource::system) {
        devices.push_back(options.microphone == MicrophoneSelection::builtIn ? "built-in microphone" : "default input");
    }
    if (options.source != AudioSource::microphone) {
        devices.push_back(options.applicationBundleID ? "audio of " + *options.applicationBundleID : "system audio");
    }
    return devices;
}

std::optional<std::string> RecordingDeviceClaim::warning(const std::vector<std::string>& busy) {
    if (busy.empty()) return std::nullopt;
    std::string named;
    for (std::size_t i = 0; i < busy.size(); ++i) {
        // Two entries read "default input and the system audio"; with three, the first two are
        // joined by ", the " and the last by " and the ".
        if (i > 0) named += i + 1 == busy.size() ? " and the " : ", the ";
        named += busy[i];
    }
    return "Another recording is already recording the " + named +
           "; this one records the same audio. Stop one of them with Ctrl-C or murmel record stop.";
}

std::filesystem::path RecordingDeviceClaim::folder(const Environment& environment) {
    return AurenPaths::userStateFolder(environment) / "Auren" / "Recording devices";
}

RecordingDeviceClaim RecordingDeviceClaim::claim(const std::filesystem::path& folder, const std::string& server,
                                                 const std::vector<std::string>& devices, const SystemEnv& env) {
    RecordingDeviceClaim claim;
    std::optional<UniqueFD> opened;
    try {
        AtomicFile::ensurePrivateDirectory(folder, env);
        opened = FileLock::openCreatingFolders(folder, env);
    } catch (...) {
        // An empty claim has no busy devices, so warning() stays silent and the recording goes on.
        return claim;
    }
    if (!opened) return claim;
    for (const std::string& device : devices) {
        const std::string name = claimFileName(device, server);
        UniqueFD fd(env.files.open(opened->get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) continue;
        // Alone when the exclusive lock is had at once; it then becomes this
        // recording's shared one.
        const bool alone = lockRetryingSignals(env, fd.get(), LOCK_EX | LOCK_NB) == 0;
        if (!alone) claim.busy_.push_back(device);
        // Converts the lock on the same descriptor. Without LOCK_NB this waits while another
        // process holds the exclusive lock, which a claimer has only until its own conversion
        // here.
        if (lockRetryingSignals(env, fd.get(), LOCK_SH) != 0) continue;
        claim.held_.push_back(std::make_shared<Held>(std::move(fd), env));
    }
    return claim;
}

}  // namespace auren
