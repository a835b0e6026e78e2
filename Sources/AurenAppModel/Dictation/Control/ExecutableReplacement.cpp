/*
 * Tells whether a running program's file was removed or swapped, by comparing what the constructor
 * recorded with what /proc and the disk say at each call of replaced().
 */
#include "AurenAppModel/Dictation/Control/ExecutableReplacement.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

namespace auren {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

bool endsDeleted(std::string_view path) {
    return path.size() >= deletedSuffix.size() && path.substr(path.size() - deletedSuffix.size()) == deletedSuffix;
}

}  // namespace

ExecutableReplacement ExecutableReplacement::self() { return ExecutableReplacement("/proc/self/exe"); }

ExecutableReplacement ExecutableReplacement::ofProcess(pid_t pid) {
    return ExecutableReplacement("/proc/" + std::to_string(pid) + "/exe");
}

ExecutableReplacement::ExecutableReplacement(std::string link) : link_(std::move(link)) {
    path_ = readLink(link_);
    // The running program itself: the link's target even once removed.
    running_ = identity(link_);
    // A program already deleted at this point has no usable path, so replaced() is true from the
    // start.
    if (path_ && endsDeleted(*path_)) path_.reset();
}

std::optional<std::string> ExecutableReplacement::readLink(const std::string& link) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        // readlink() cuts a long target silently, so a full buffer may hold only part of it: 4096
        // bytes returned means another try with 8192.
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() >= 1 << 20) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<ExecutableReplacement::Identity> ExecutableReplacement::identity(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return Identity{facts.st_dev, facts.st_ino};
}

bool ExecutableReplacement::replaced() const {
    if (!path_ || !running_) return true;
    const std::optional<std::string> now = readLink(link_);
    if (!now || endsDeleted(*now)) return true;
    // A file that is gone gives none, which differs from the recorded identity and so counts as
    // replaced.
    return identity(*path_) != running_;
}

}  // namespace auren
