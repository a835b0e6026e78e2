#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace auren {

// What a test binds for one thread to stand in for the file system a reading
// sees: a volume that paths are mapped onto, the folder drives and shares
// are mounted under, a file-name limit. Nothing is bound in normal running.
// `offMain` carries the record bound for its caller into the work it runs.
struct ReadingOverrides {
    // Every path passes through it before a system call.
    std::function<std::string(const std::string&)> volume;
    // Replaces the folders drives and shares are mounted under
    // (/media/<user> and /run/media/<user>); a trailing "/" is ignored.
    std::optional<std::string> volumesFolder;
    // Replaces the volume's file-name limit.
    std::optional<std::int64_t> volumeNameLimit;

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
