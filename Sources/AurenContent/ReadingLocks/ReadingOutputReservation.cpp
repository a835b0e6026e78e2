/*
 * Reserves an output by creating a lock file exclusively and writing a record of this process into
 * it. When the file exists, its holder is read and decides the outcome: a vanished file is tried
 * again, an ended holder on this computer is replaced, and the others end in an error that names
 * the file. Replacing goes through a second exclusive file, the takeover guard: take it, read the
 * reservation again, remove it, create ours, then drop the guard. Both files are given up by
 * comparing their content with our own record, so a file that holds someone else's record stays.
 */
#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

using ReadingReservationHolder::Ended;
using ReadingReservationHolder::Gone;
using ReadingReservationHolder::OtherHost;
using ReadingReservationHolder::Running;
using ReadingReservationHolder::Unreadable;

// O_EXCL makes the test for an existing file and its creation one step, so of several processes
// racing for a path just one succeeds.
constexpr int reservationCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

// "user <name>" from the password database, else "user ID <uid>".
std::string reservationUser(std::uint32_t uid) {
    // The strings of entry point into buffer, so the name is copied into the result before buffer
    // goes away. A failed lookup, such as one whose data does not fit, falls back to the number.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && *found->pw_name != '\0') {
        return "user " + std::string(found->pw_name);
    }
    return "user ID " + std::to_string(uid);
}

// For the start of a sentence: both forms of reservationUser begin with a small u, so "user ID
// 501" becomes "User ID 501".
std::string reservationOwner(std::uint32_t uid) {
    std::string text = reservationUser(uid);
    text.front() = 'U';
    return text;
}

// Used for records that could not be matched to this machine, so an equal host name means a
// namesake and the message says so.
std::string reservationComputer(const ReadingReservationRecord& record) {
    if (record.host.empty()) return "another computer";
    if (record.host == ReadingReservationRecord::hostName()) return "another computer also named " + record.host;
    return record.host;
}

// A record's time of taking as ISO 8601 in UTC; a time no calendar can
// show is clamped to the years 1970 to 9999.
std::string reservationTime(double created) {
    constexpr double latest = 253402300799.0;
    // Infinity and NaN become 0, which shows as the start of 1970; a fraction is cut, so 12.9
    // shows as second 12.
    const double seconds = std::isfinite(created) ? std::fmin(std::fmax(created, 0.0), latest) : 0.0;
    return ISO8601::format(dateFromUnixSeconds(static_cast<std::int64_t>(std::floor(seconds))));
}

void reportTakeoverStep(ReadingTakeoverStep step) {
    if (const auto& watcher = ReadingOverrides::current().takeoverStep) watcher(step);
}

// Writes the record into a file opened for it; on failure the file is
// unlinked and the error thrown.
void writeReservation(const FileSteps& files, const ReadingReservationRecord& record, UniqueFD file,
                      const std::string& path, const std::string& output) {
    const std::string bytes = record.encoded();
    int error = 0;
    // The mode given to open is narrowed by the umask; setting it again lets other users read who
    // holds the file.
    if (::fchmod(file.get(), 0644) != 0) error = errno;
    std::size_t written = 0;
    // A write may take only part: if 60 of 100 bytes go out, the next round sends the last 40 from
    // offset 60. A write of zero bytes counts as EIO, which keeps the loop from running forever.
    while (error == 0 && written < bytes.size()) {
        const ssize_t wrote = files.write(file.get(), bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) error = wrote < 0 ? errno : EIO;
        else written += static_cast<std::size_t>(wrote);
    }
    // The descriptor is released before closing, so UniqueFD does not close it a second time. A
    // close error counts only when nothing failed earlier, so the message gives the first cause.
    if (::close(file.release()) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        // A file with half a record would be unreadable to later readings and make them refuse the
        // output, so it is not left behind.
        files.remove(AT_FDCWD, RawFilePath::system(path).c_str(), 0);
        throw AurenError::io("Could not reserve " + output + " with " + path + ": " + systemReason(error));
    }
}

// Creates the file exclusively with the record: false when it exists.
bool createReservation(const FileSteps& files, const ReadingReservationRecord& record, const std::string& path,
                       const std::string& output) {
    UniqueFD file(files.open(AT_FDCWD, RawFilePath::system(path).c_str(), reservationCreateFlags, 0644));
    if (!file) {
        const int error = errno;
        if (error == EEXIST) return false;
        throw AurenError::io("Could not reserve " + output + " with " + path + ": " + systemReason(error));
    }
    writeReservation(files, record, std::move(file), path, output);
    return true;
}

// What a takeover needs for its work and its messages. The stale record's uid says who ran the
// ended reading, while owner is the user the file system gives for the reservation file, the one
// who can delete it; the two come from different sources.
struct TakeoverRequest {
    std::string takeover;
    std::string reservation;
    ReadingReservationRecord stale;
    std::uint32_t owner = 0;
    ReadingReservationRecord mine;
    std::string output;
};

// Opens the takeover file exclusively and writes our record into it: false
// when it exists; a failure other than EEXIST is the "cannot be replaced"
// message.
bool openTakeover(const FileSteps& files, const TakeoverRequest& request) {
    UniqueFD file(files.open(AT_FDCWD, RawFilePath::system(request.takeover).c_str(), reservationCreateFlags, 0644));
    if (!file) {
        const int error = errno;
        if (error == EEXIST) return false;
        throw AurenError::unavailable("A reading for " + request.output + " that is no longer running (process " +
                                      std::to_string(request.stale.pid) + " of " + reservationUser(request.stale.uid) +
                                      ") left its reservation " + request.reservation +
                                      ", and it cannot be replaced here: " + systemReason(error) + ". " +
                                      reservationOwner(request.owner) + ", who owns it, or an administrator can delete it.");
    }
    writeReservation(files, request.mine, std::move(file), request.takeover, request.output);
    return true;
}

// Why the takeover file that someone else holds stops ours.
[[noreturn]] void refuseTakeover(const TakeoverRequest& request, const ReadingReservationHolder::Holder& holder) {
    const std::string& output = request.output;
    const std::string& reservation = request.reservation;
    const std::string& takeover = request.takeover;
    // Each case throws. An ended holder is refused too: a takeover file is not itself taken over,
    // so a reading that stopped halfway needs its file deleted by hand.
    std::visit(
        Overloaded{
            [&](const Gone&) {
                throw AurenError::unavailable("Another reading is already being made for " + output + ": its reservation " +
                                              reservation + " is being taken over (with " + takeover + ").");
            },
            [&](const Unreadable& file) {
                throw AurenError::unavailable("Another reading may be taking over the reservation " + reservation + " of " +
                                              output + ": its takeover file " + takeover + " " + file.reason +
                                              ". If no reading of that file is running, delete " + takeover + ".");
            },
            [&](const Running& running) {
                throw AurenError::unavailable("Another reading is already being made for " + output + ": process " +
                                              std::to_string(running.record.pid) + " of " +
                                              reservationUser(running.record.uid) + " is taking over its reservation " +
                                              reservation + " (with " + takeover + ").");
            },
            [&](const OtherHost& other) {
                // The user is given by number only, since the uid belongs to another computer and
                // this one's password database could give it a wrong name.
                throw AurenError::unavailable(
                    "Another reading is already being made for " + output + ": process " +
                    std::to_string(other.record.pid) + " of user ID " + std::to_string(other.record.uid) + " on " +
                    reservationComputer(other.record) + " is taking over its reservation " + reservation + " (with " +
                    takeover + "), which cannot be checked from here. If no reading of that file is running there, delete " +
                    takeover + ".");
            },
            [&](const Ended& ended) {
                throw AurenError::unavailable("A reading of " + output + " (process " + std::to_string(ended.record.pid) +
                                              " of " + reservationUser(ended.record.uid) +
                                              ") stopped while taking over its reservation " + reservation +
                                              " and left the takeover file " + takeover +
                                              ". If no reading of that file is running, delete " + takeover + " (" +
                                              reservationUser(ended.file.owner) + " owns it).");
            },
        },
        holder);
    // No case above returns, so this line is not reached; it keeps the [[noreturn]] promise
    // visible.
    throw AurenError::unavailable("Another reading is already being made for " + output + ".");
}

// Takes the takeover file, or throws why it cannot be had.
void takeGuard(const FileSteps& files, const TakeoverRequest& request) {
    if (openTakeover(files, request)) return;
    // The guard's holder may finish between our failed creation and this read. Then one more
    // creation is tried; if that fails as well, the new holder is read and reported, without
    // further rounds.
    ReadingReservationHolder::Holder holder = ReadingReservationHolder::read(request.takeover);
    if (std::holds_alternative<Gone>(holder)) {
        if (openTakeover(files, request)) return;
        holder = ReadingReservationHolder::read(request.takeover);
    }
    refuseTakeover(request, holder);
}

}  // namespace

std::unique_ptr<ReadingOutputReservation> ReadingOutputReservation::acquire(const SystemEnv& env,
                                                                             const std::string& output) {
    const std::string resolved = RawFilePath::resolvingFolder(output);
    const std::size_t slash = resolved.rfind('/');
    // For an output directly under the root, such as "/book", the slash is at 0 and the folder is
    // empty, so the joined path is "/" and the name.
    const std::string folder = slash == 0 ? std::string{} : resolved.substr(0, slash);
    return acquire(env, RawFilePath::url(folder + "/" + name(output)), output);
}

std::unique_ptr<ReadingOutputReservation> ReadingOutputReservation::acquire(const SystemEnv& env,
                                                                             const std::string& path,
                                                                             const std::string& output) {
    const FileSteps& files = env.files;
    // Made once for all attempts: the cleanup recognises our files by equality with this very
    // record.
    const Record mine = Record::mine(env.wallNow());
    const std::string takeover = path + ".takeover";
    // A pass repeats only when the reservation vanished or changed under us. Three passes bound
    // the wait when other readings keep coming and going.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (createReservation(files, mine, path, output)) return std::make_unique<ReadingOutputReservation>(files, path, mine);
        const Holder found = holder(path);
        // The holder released it between our creation attempt and the read.
        if (std::holds_alternative<Gone>(found)) continue;
        // Without a readable record nobody can tell whether the holder still runs, so the file is
        // not replaced.
        if (const auto* unreadable = std::get_if<Unreadable>(&found)) {
            throw AurenError::unavailable("Another reading may be under way for " + output + ": its reservation " + path +
                                          " " + unreadable->reason + ". If no reading of that file is running, delete " +
                                          path + ".");
        }
        if (const auto* running = std::get_if<Running>(&found)) {
            throw AurenError::unavailable("Another reading is already being made for " + output + ": process " +
                                          std::to_string(running->record.pid) + " of " +
                                          reservationUser(running->record.uid) + ", since " +
                                          reservationTime(running->record.created) + ". Its reservation is " + path +
                                          ".");
        }
        if (const auto* other = std::get_if<OtherHost>(&found)) {
            throw AurenError::unavailable("Another reading is already being made for " + output + " on " +
                                          reservationComputer(other->record) + " (process " +
                                          std::to_string(other->record.pid) + " of user ID " +
                                          std::to_string(other->record.uid) + ", since " +
                                          reservationTime(other->record.created) +
                                          "), which cannot be checked from here. If no reading of that file is running "
                                          "there, delete " +
                                          path + ".");
        }
        // The other four cases have continued or thrown by now, so std::get cannot fail.
        const Ended ended = std::get<Ended>(found);
        // Reported before the guard is taken, so a watcher that throws here leaves no takeover
        // file behind.
        reportTakeoverStep(ReadingTakeoverStep::found);
        takeGuard(files, TakeoverRequest{takeover, path, ended.record, ended.file.owner, mine, output});
        // From here on the takeover file is ours, and each way out of this pass must give it up,
        // or later takeovers of this output would be refused.
        const auto giveUpTakeover = [&] { ReadingReservationHolder::removeIfHolding(files, takeover, mine); };
        try {
            // The first read is out of date once the guard is held. Say A and B both find the
            // ended process 400; A replaces the reservation and drops the guard, then B takes it.
            // Without this second read B would delete A's live reservation.
            const Holder again = holder(path);
            const auto* still = std::get_if<Ended>(&again);
            // The device and inode must match as well as the record, so a different file with the
            // same content does not pass for the one first seen.
            if (still == nullptr || still->record != ended.record || still->file.device != ended.file.device ||
                still->file.inode != ended.file.inode) {
                giveUpTakeover();
                continue;
            }
            reportTakeoverStep(ReadingTakeoverStep::verified);
            // ENOENT is fine here: the stale file is gone, which is what the step is for.
            if (files.remove(AT_FDCWD, RawFilePath::system(path).c_str(), 0) != 0 && errno != ENOENT) {
                const int error = errno;
                throw AurenError::unavailable("A reading for " + output + " that is no longer running (process " +
                                              std::to_string(ended.record.pid) + " of " +
                                              reservationUser(ended.record.uid) + ") left its reservation " + path +
                                              ", and it cannot be removed here: " + systemReason(error) + ". " +
                                              reservationOwner(ended.file.owner) +
                                              ", who owns it, or an administrator can delete it.");
            }
            // A reading that arrives now creates its reservation without looking at the guard, so
            // it can slip in after the removal. Then it has won, and the next pass reads it as the
            // holder.
            if (!createReservation(files, mine, path, output)) {
                giveUpTakeover();
                continue;
            }
        } catch (...) {
            giveUpTakeover();
            throw;
        }
        // The guard goes only after our reservation exists, so whoever takes it next finds our
        // record on the second read and backs off.
        giveUpTakeover();
        return std::make_unique<ReadingOutputReservation>(files, path, mine);
    }
    throw AurenError::unavailable("Another reading is already being made for " + output + ". Its reservation is " + path +
                                  ".");
}

std::string ReadingOutputReservation::name(const std::string& output) {
    // Names are 14 + 32 + 5 = 51 characters long; the 9 of ".takeover" bring them to the 60 of
    // longestNameLength. Hashing keeps that length fixed however long the output path is.
    const std::string key =
        ReadingPathIdentity::key(RawFilePath::standardized(output), ReadingPathIdentity::Rule::collision);
    return ".auren-output-" + ReadingFileIO::sha256(key).substr(0, 32) + ".lock";
}

std::optional<std::int64_t> ReadingOutputReservation::processStart(std::int32_t pid) {
    return ReadingReservationHolder::processStart(pid);
}

ReadingOutputReservation::Holder ReadingOutputReservation::holder(const std::string& path) {
    return ReadingReservationHolder::read(path);
}

// Expects the file at path to exist already with this record; it creates nothing, but the
// destructor will remove it.
ReadingOutputReservation::ReadingOutputReservation(FileSteps files, std::string path, Record record)
    : files_(std::move(files)), path_(std::move(path)), record_(std::move(record)) {}

ReadingOutputReservation::~ReadingOutputReservation() { release(); }

void ReadingOutputReservation::release() {
    // The mutex is held through the removal, so a second caller returns only when the first has
    // finished. The flag is set beforehand, so a removal that fails is not tried again.
    const MutexLock lock(released_);
    if (isReleased_) return;
    isReleased_ = true;
    ReadingReservationHolder::removeIfHolding(files_, path_, record_);
}

}  // namespace auren
