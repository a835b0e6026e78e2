/*
 * Sweeps stale scratch folders out of a temporary folder. The sweep opens that folder once, reads
 * its entry names, then checks each entry's prefix, kind, owner and age through the same
 * descriptor. An entry is removed only after it passes all of these tests, and a failure at one
 * entry lets the sweep go on to the next.
 */
#include "AurenSynthesis/NaturalVoices/NaturalVoiceTemporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

namespace {

// The entry names of a folder, but "." and ".."; none when it cannot be read.
std::vector<std::string> temporariesEntryNames(int folder) {
    std::vector<std::string> names;
    // closedir also closes the descriptor that fdopendir was given, so the listing takes a
    // duplicate and the caller's own stays open for fstatat.
    const int listing = ::dup(folder);
    if (listing < 0) return names;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    return names;
}

}  // namespace

std::vector<std::string> NaturalVoiceTemporaries::sweep(const std::filesystem::path& folder, Date now,
                                                        const SystemEnv& env) {
    std::vector<std::string> removed;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return removed;
    std::vector<std::string> names = temporariesEntryNames(descriptor);
    std::sort(names.begin(), names.end());
    const uid_t user = env.effectiveUser();
    for (const std::string& name : names) {
        const bool ours = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&name](std::string_view prefix) { return name.starts_with(prefix); });
        if (!ours) continue;
        struct stat status {};
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // AT_SYMLINK_NOFOLLOW gives the status of a link itself, so a link to a folder fails the
        // S_ISDIR test.
        if (!S_ISDIR(status.st_mode) || status.st_uid != user) continue;
        const Date modified{std::chrono::seconds{status.st_mtim.tv_sec} + std::chrono::nanoseconds{status.st_mtim.tv_nsec}};
        // An age of exactly 86400 seconds stays and 86401 goes; a modification time later than
        // `now` gives a negative age and stays.
        if (now - modified <= std::chrono::seconds{static_cast<std::int64_t>(maximumAge)}) continue;
        try {
            if (AtomicFile::removeTree({name}, folder, env)) removed.push_back(name);
        } catch (...) {
            // A folder that cannot be removed stays for a later sweep.
        }
    }
    ::close(descriptor);
    return removed;
}

}  // namespace auren
