/*
 * Reads a lock file and judges whether the process named in its record still runs. The checks go
 * from the file to the record, then to the machine, and only for this machine to the process,
 * since a pid means nothing elsewhere. The same bounded reading serves removeIfHolding, which
 * deletes a file only while it holds the given record.
 */
#include "AurenContent/ReadingLocks/ReadingReservationHolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Process/ProcessStart.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file type is checked
// afterwards.
constexpr int reservationReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

namespace ReadingReservationHolder {

std::optional<std::int64_t> processStart(std::int32_t pid) {
    const auto seen = ProcessStart::sighting(pid);
    if (!seen || seen->state == 'Z' || seen->state == 'X') return std::nullopt;
    const auto start = ProcessStart::microseconds(*seen);
    if (!start) return std::nullopt;
    return static_cast<std::int64_t>(*start);
}

// Starts up to one clock tick apart count as the same: with a tick of 10000, 5000000 and 5010000
// match, 5010001 does not.
bool sameStart(std::int64_t seen, std::int64_t recorded) {
    const auto tolerance = static_cast<std::int64_t>(ProcessStart::tickMicroseconds());
    const std::int64_t difference = seen > recorded ? seen - recorded : recorded - seen;
    return difference >= 0 && difference <= tolerance;
}

std::optional<std::string> readAll(int fd) {
    std::string data;
    // One byte more than the limit, so an oversized file shows itself: exactly maximumBytes is
    // accepted, one more gives none.
    char buffer[maximumBytes + 1];
    for (;;) {
        if (data.size() > maximumBytes) return std::nullopt;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return data;
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

Holder read(const std::string& path) {
    const UniqueFD file(::open(RawFilePath::system(path).c_str(), reservationReadFlags));
    if (!file) {
        const int error = errno;
        if (error == ENOENT) return Gone{};
        return Unreadable{"cannot be read (" + systemReason(error) + ")"};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Unreadable{"is not a regular file"};
    const std::optional<std::string> data = readAll(file.get());
    const std::optional<ReadingReservationRecord> record =
        data ? ReadingReservationRecord::decoded(*data) : std::nullopt;
    if (!record) return Unreadable{"does not say which process holds it"};
    // A record without a machine ID cannot be tied to this computer, so it is treated as foreign
    // and its pid is not looked up.
    if (record->machine.empty() || record->machine != ReadingReservationRecord::machineID()) return OtherHost{*record};
    const std::optional<std::int64_t> start = processStart(record->pid);
    // A pid is reused after its process ends, so a live process with another start is not the
    // holder.
    if (!start || !sameStart(*start, record->start)) {
        // The identity comes from the descriptor the record was read through, so both describe one
        // file even if the path has changed since.
        return Ended{*record, FileIdentity{static_cast<std::uint32_t>(status.st_uid),
                                           static_cast<std::int32_t>(status.st_dev),
                                           static_cast<std::uint64_t>(status.st_ino)}};
    }
    return Running{*record};
}

void removeIfHolding(const FileSteps& files, const std::string& path, const ReadingReservationRecord& record) {
    const std::string shown = RawFilePath::system(path);
    std::optional<std::string> data;
    {
        const UniqueFD file(::open(shown.c_str(), reservationReadFlags));
        if (!file) return;
        data = readAll(file.get());
    }
    // A missing, unreadable or oversized file is left alone, as is one that does not decode to an
    // equal record.
    if (!data) return;
    const std::optional<ReadingReservationRecord> held = ReadingReservationRecord::decoded(*data);
    if (held && *held == record) files.remove(AT_FDCWD, shown.c_str(), 0);
}

}  // namespace ReadingReservationHolder

}  // namespace auren
