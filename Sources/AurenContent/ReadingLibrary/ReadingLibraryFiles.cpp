/*
 * Puts a file in place whole or not at all, clears away what interrupted saves left behind, and
 * reads a descriptor up to a limit. write fills a temporary file beside the destination, moves it
 * there and ends in syncFolder, which reports a failed folder flush with the placed file's
 * identity. temporaryTarget takes apart the names that write builds, so the two must change
 * together, and removeTemporaries relies on both. Clearing must run while no save is under way,
 * because a temporary file in use looks just like a leftover.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "AurenCore/Dates/DateFormatting.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"

namespace auren {

namespace ReadingLibraryFiles {

namespace {

std::string libraryFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x", so the result can be
// opened as a folder in each case.
std::string libraryFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

ExclusivePublisher::FileIdentity write(const SystemEnv& env, std::string_view data, const std::string& path,
                                       bool exclusive) {
    const std::string name = libraryFileName(path);
    const std::string folder = libraryFolderOf(path);
    // The temporary file lies in the destination's own folder so that the later rename stays on
    // one volume. The new UUID keeps two saves of the same name apart.
    const std::string temporary = RawFilePath::system(folder + "/." + name + "." + newUUIDString() + ".tmp");
    const auto unsaved = [&](int error) {
        return AurenError::io("Could not save " + name + " in " + folder + ": " + systemReason(error));
    };
    UniqueFD file(env.files.open(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600));
    if (!file) throw unsaved(errno);
    std::optional<ExclusivePublisher::FileIdentity> identity;
    try {
        std::size_t written = 0;
        while (written < data.size()) {
            const ssize_t count = env.files.write(file.get(), data.data() + written, data.size() - written);
            // An interrupted write put nothing out, so the same bytes are tried again. A count of
            // zero sets no errno and would loop forever, so it is reported as EIO below.
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) throw unsaved(count < 0 ? errno : EIO);
            written += static_cast<std::size_t>(count);
        }
        // ENOTSUP and EINVAL mean that this kind of file cannot be flushed, which does not make
        // the save fail. The flush comes before the rename so that the final name does not point
        // at data still unwritten.
        if (env.files.fsync(file.get()) != 0 && errno != ENOTSUP && errno != EINVAL) throw unsaved(errno);
        // The identity is taken from the open descriptor, so it belongs to the file just written
        // whatever happens to its name.
        identity = ExclusivePublisher::FileIdentity::of(file.get());
        if (!identity) throw unsaved(errno != 0 ? errno : EIO);
        // release gives up ownership first, so that the descriptor is not closed a second time by
        // the UniqueFD. EINTR from close is accepted, since on Linux the descriptor is gone by
        // then.
        if (::close(file.release()) != 0 && errno != EINTR) throw unsaved(errno);
    } catch (...) {
        file.reset();
        env.files.remove(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    const std::string destination = RawFilePath::system(path);
    if (!exclusive) {
        if (env.files.rename(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), 0) != 0) {
            // The removal that follows can change errno, so the reason for the failed rename is
            // kept first.
            const int error = errno;
            env.files.remove(AT_FDCWD, temporary.c_str(), 0);
            throw AurenError::io("Could not save " + name + ": " + systemReason(error));
        }
    } else {
        ExclusivePublisher::PublishRequest request;
        request.source = temporary;
        request.destination = destination;
        request.existing = "Already saved";
        request.exclusiveRename = [&env](const std::string& from, const std::string& to) {
            return ExclusivePublisher::systemExclusiveRename(from, to, env);
        };
        // Publishing may report a different identity for the placed file than the one taken above;
        // the reported one is then what syncFolder and the caller get.
        request.claimed = [&identity](const ExclusivePublisher::FileIdentity& placed) { identity = placed; };
        try {
            ExclusivePublisher::publish(request, env);
        } catch (const std::exception& error) {
            env.files.remove(AT_FDCWD, temporary.c_str(), 0);
            throw AurenError::io("Could not save " + name + ": " + error.what());
        }
    }
    // From here on the new file is in place and is not removed: a failure now concerns only the
    // folder entry's flush.
    syncFolder(env, path, *identity);
    return *identity;
}

void syncFolder(const SystemEnv& env, const std::string& path, const ExclusivePublisher::FileIdentity& placed) {
    const std::string folder = libraryFolderOf(path);
    const auto unflushed = [&](int error) {
        return ReadingPlacedButNotFlushed(placed, "Could not save " + libraryFileName(path) + ": " + folder + ": " +
                                                      systemReason(error));
    };
    UniqueFD descriptor(
        env.files.open(AT_FDCWD, RawFilePath::system(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!descriptor) throw unflushed(errno);
    const auto& override = ReadingOverrides::current().folderSync;
    const int result = override ? override(descriptor.get()) : env.files.fsync(descriptor.get());
    if (result != 0 && errno != ENOTSUP && errno != EINVAL && errno != EOPNOTSUPP) throw unflushed(errno);
}

// For ".library.json.<UUID>.tmp" the middle is "library.json.<UUID>". A UUID has no dots, so the
// last dot splits it and the target may contain dots itself.
std::optional<std::string> temporaryTarget(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    // At least five characters are needed so that the leading dot and the suffix do not share one:
    // ".tmp" alone has four and is refused.
    if (name.size() < 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view middle = name.substr(1, name.size() - 1 - suffix.size());
    const auto dot = middle.rfind('.');
    if (dot == std::string_view::npos || !UUID::parse(middle.substr(dot + 1))) return std::nullopt;
    if (dot == 0) return std::nullopt;
    return std::string(middle.substr(0, dot));
}

void removeTemporaries(const SystemEnv& env, const std::string& folder,
                       const std::function<bool(const std::string& target)>& accepts) {
    const std::string systemFolder = RawFilePath::system(folder);
    std::error_code error;
    std::filesystem::directory_iterator entries(systemFolder, error);
    if (error == std::errc::no_such_file_or_directory) return;
    if (error) throw AurenError::io("Could not remove the temporary files in " + folder + ": " + error.message());
    const uid_t user = env.effectiveUser();
    // increment reports through error and turns the iterator into the end on failure, so the loop
    // stops quietly and the check after it tells a failed listing from a finished one.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const auto target = temporaryTarget(name);
        if (!target || !accepts(*target)) continue;
        const std::string path = systemFolder + "/" + name;
        struct stat status {};
        // lstat looks at the entry itself, so a link is skipped and not followed. An entry that
        // has vanished or cannot be examined is skipped too.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != user) continue;
        if (env.files.remove(AT_FDCWD, path.c_str(), 0) != 0 && errno != ENOENT)
            throw AurenError::io("Could not remove " + folder + "/" + name + ": " + systemReason(errno));
    }
    if (error) throw AurenError::io("Could not remove the temporary files in " + folder + ": " + error.message());
}

std::string readUpTo(int fd, std::int64_t limit, const ReadStep& read, const std::string& path) {
    std::string bytes;
    const auto wanted = static_cast<std::size_t>(limit);
    // Requests start at 64 KiB and double after each successful read up to 16 MiB. A file of
    // 100,000 bytes, if reads come back full, yields 65,536 bytes, then 34,464 of the 131,072
    // asked for, then zero, which ends the loop.
    std::size_t chunk = 1 << 16;
    while (bytes.size() < wanted) {
        const std::size_t count = std::min(chunk, wanted - bytes.size());
        const std::size_t start = bytes.size();
        // The string grows before the read to give it room and is cut back afterwards to what
        // arrived, so no filler bytes are returned.
        bytes.resize(start + count);
        const ssize_t got = read ? read(fd, bytes.data() + start, count) : ::read(fd, bytes.data() + start, count);
        if (got < 0) {
            const int error = errno;
            bytes.resize(start);
            if (error == EINTR) continue;
            throw AurenError::io("Could not read " + path + ": " + systemReason(error));
        }
        bytes.resize(start + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (chunk < (std::size_t{1} << 24)) chunk *= 2;
    }
    return bytes;
}

// The fixed locale keeps the digits and calendar independent of the user's settings. If the
// formatter cannot be made, a text of the same shape filled with zeros is returned, so callers
// need not handle an error.
std::string stamp(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyyMMdd-HHmmss"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return "00000000-000000";
    // The formatter takes ownership of the time zone object.
    format.adoptTimeZone(icu::TimeZone::createDefault());
    return DateFormatting::formatted(format, date);
}

}  // namespace ReadingLibraryFiles

}  // namespace auren
