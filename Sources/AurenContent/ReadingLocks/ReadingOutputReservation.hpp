#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AurenContent/ReadingLocks/ReadingReservationHolder.hpp"
#include "AurenContent/ReadingLocks/ReadingReservationRecord.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/FileSteps.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// One held reservation of an output file: a small file beside the output,
// created exclusively, whose record names its holder, so that only one
// reading at a time is made for one output across processes, users and
// computers sharing the folder. A reservation whose holder no longer runs
// on this computer is taken over through a ".takeover" file; one that
// cannot be checked or taken over is refused with a message that names its
// holder and the file to delete.
class ReadingOutputReservation {
public:
    using Record = ReadingReservationRecord;
    using Holder = ReadingReservationHolder::Holder;
    using TakeoverStep = ReadingTakeoverStep;

    // ".auren-output-" + 32 digits + ".lock" + ".takeover".
    static constexpr std::size_t longestNameLength = 60;

    // Takes the reservation of the output file `output` in the output's real
    // folder. Fails with AurenError (unavailable while another reading holds
    // it, io when the file cannot be written).
    static std::unique_ptr<ReadingOutputReservation> acquire(const SystemEnv& env, const std::string& output);
    // Takes a reservation at an explicit lock path; `output` is the path the
    // messages name.
    static std::unique_ptr<ReadingOutputReservation> acquire(const SystemEnv& env, const std::string& path,
                                                             const std::string& output);

    // ".auren-output-<32 hex>.lock": the first 32 digits of the SHA-256 of
    // the output's path key (under the collision rule).
    static std::string name(const std::string& output);

    // The start of a live process in microseconds since 1970; none for a
    // pid of 0 or below, one that runs no process, or a zombie.
    static std::optional<std::int64_t> processStart(std::int32_t pid);

    // What the lock file at `path` says of its holder.
    static Holder holder(const std::string& path);

    ReadingOutputReservation(FileSteps files, std::string path, Record record);
    ~ReadingOutputReservation();
    ReadingOutputReservation(const ReadingOutputReservation&) = delete;
    ReadingOutputReservation& operator=(const ReadingOutputReservation&) = delete;

    // Gives the reservation up: removes the lock file if it still holds this
    // reservation's record. Once; later calls do nothing.
    void release();

    const std::string& path() const noexcept { return path_; }
    const Record& record() const noexcept { return record_; }

private:
    const FileSteps files_;
    const std::string path_;
    const Record record_;
    Mutex released_;
    bool isReleased_ AUREN_GUARDED_BY(released_) = false;
};

}  // namespace auren
