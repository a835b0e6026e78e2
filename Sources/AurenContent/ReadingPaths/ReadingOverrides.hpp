#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace auren {

// The two points of an output reservation's takeover of a dead holder's
// file: the holder was found ended, then it was found unchanged after the
// takeover file was taken.
enum class ReadingTakeoverStep { found, verified };

// What a test binds for one thread to stand in for the file system a reading
// sees: a volume that paths are mapped onto, the folder drives and shares
// are mounted under, a file-name limit, the lock call of reading locks, the
// folder sync of the Reading list's store and a
// watcher of reservation takeovers. Nothing is bound in normal running.
// `offMain` carries the record bound for its caller into the work it runs.
struct ReadingOverrides {
    // Every path passes through it before a system call.
    std::function<std::string(const std::string&)> volume;
    // Replaces the folders drives and shares are mounted under
    // (/media/<user> and /run/media/<user>); a trailing "/" is ignored.
    std::optional<std::string> volumesFolder;
    // Replaces the volume's file-name limit.
    std::optional<std::int64_t> volumeNameLimit;
    // Called instead of flock when a reading lock (LOCK_EX | LOCK_NB) or the
    // Reading list's lock (LOCK_EX, waiting) is taken, with the lock file's
    // path: 0 for success, else -1 with errno set.
    std::function<int(const std::string& path, int descriptor)> lockCall;
    // Called instead of fsync of a folder's descriptor after the Reading
    // list's store placed a file in it: 0 for success, else -1 with errno set.
    std::function<int(int descriptor)> folderSync;
    // Told each step of an output reservation's takeover as it is reached;
    // it may block to hold the takeover there.
    std::function<void(ReadingTakeoverStep)> takeoverStep;

    // The record bound on this thread (an empty one when none is).
    static const ReadingOverrides& current() noexcept;

    // Binds `overrides` on this thread until the scope ends, then puts back
    // what was bound before.
    class Scope {
    public:
        explicit Scope(ReadingOverrides overrides);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<const ReadingOverrides> bound_;
        const ReadingOverrides* previous_;
    };
};

}  // namespace auren
