#include "AurenMeeting/Sessions/SessionCatalog.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenMeeting/Control/RecorderChannel.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionNamingStore.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionCatalog {

namespace {

// When a folder was made: its birth time where the file system keeps one,
// else its last change of contents; 1970 when it cannot be looked at.
Date folderCreation(const std::filesystem::path& folder) {
    struct statx status {};
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0) {
        return dateFromUnixSeconds(0);
    }
    const auto& stamp = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_mtime;
    return dateFromUnixSeconds(stamp.tv_sec);
}

std::optional<RecorderStatus> statusOrNone(const std::filesystem::path& session) {
    try {
        return RecorderChannel::readStatus(session);
    } catch (...) {
        return std::nullopt;
    }
}

// The row of a folder whose manifest cannot be read; a folder name that is
// not UTF-8 is shown with its stray bytes replaced, as rows are text.
SessionSummary damagedRow(const std::filesystem::path& session, RecorderLiveness liveness) {
    const std::string folderName = UTF8::replacingInvalidBytes(session.lexically_normal().filename().string());
    SessionSummary row;
    row.id = SessionPaths::stem(folderName);
    row.directory = session;
    row.name = folderName;
    row.createdAt = folderCreation(session);
    row.state = SessionState::damaged;
    row.liveness = liveness;
    return row;
}

SessionSummary readSummary(const std::filesystem::path& session, RecorderLiveness liveness) {
    const auto status = statusOrNone(session);
    std::optional<RecorderPhase> phase;
    std::optional<std::int32_t> pid;
    if (liveness == RecorderLiveness::capturing || liveness == RecorderLiveness::processing) {
        if (status) {
            phase = status->phase;
            pid = status->pid;
        }
    } else if (liveness == RecorderLiveness::exited) {
        phase = RecorderPhase::exited;
    }

    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(session);
    } catch (...) {
        SessionSummary row = damagedRow(session, liveness);
        row.phase = phase;
        row.pid = pid;
        return row;
    }
    SessionSummary row;
    row.id = manifest.id;
    row.directory = session;
    row.name = manifest.name;
    try {
        if (auto stored = SessionNamingStore::name(session, manifest.id)) row.name = *stored;
    } catch (...) {
        // meeting.json unusable: the manifest's name stands.
    }
    row.createdAt = manifest.createdAt;
    row.manifestStatus = manifest.status;
    row.state = state(manifest.status, liveness);
    row.chunkCount = static_cast<std::int64_t>(manifest.chunks.size());
    row.phase = phase;
    row.pid = pid;
    row.liveness = liveness;
    return row;
}

}  // namespace

SessionState state(const std::string& manifestStatus, RecorderLiveness liveness) {
    if (manifestStatus == ArchiveStatus::recording || manifestStatus == ArchiveStatus::processing) {
        switch (liveness) {
            case RecorderLiveness::capturing: return SessionState::recording;
            case RecorderLiveness::processing:
            case RecorderLiveness::maintenance: return SessionState::processing;
            case RecorderLiveness::exited:
            case RecorderLiveness::dead: return SessionState::interrupted;
        }
    }
    return fromRawValue<SessionState>(manifestStatus).value_or(SessionState::incomplete);
}

std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root) {
    std::vector<std::string> names;
    if (DIR* stream = ::opendir(root.c_str())) {
        while (const dirent* entry = ::readdir(stream)) {
            const std::string_view name(entry->d_name);
            if (SessionPaths::isListedSessionFolderName(name)) names.emplace_back(name);
        }
        ::closedir(stream);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::filesystem::path> folders;
    for (const auto& name : names) {
        const std::filesystem::path folder = root / name;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) folders.push_back(folder);
    }
    return folders;
}

std::int64_t treeBytes(int descriptor, int depth, FolderStampHasher& stamp) {
    DIR* stream = ::fdopendir(descriptor);
    if (stream == nullptr) {
        ::close(descriptor);
        stamp.feed(static_cast<std::uint64_t>(depth), 8);
        return 0;
    }
    const int streamDescriptor = ::dirfd(stream);
    std::int64_t total = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat status {};
        if (::fstatat(streamDescriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string_view nameBytes(name);
        stamp.feed(nameBytes.size() + 1, 8);
        stamp.feed(nameBytes);
        stamp.feed(static_cast<std::uint64_t>(status.st_mode), 2);
        stamp.feed(static_cast<std::uint64_t>(status.st_ino), 8);
        stamp.feed(static_cast<std::uint64_t>(status.st_size), 8);
        stamp.feed(static_cast<std::uint64_t>(status.st_mtim.tv_sec), 8);
        stamp.feed(static_cast<std::uint64_t>(status.st_mtim.tv_nsec), 8);
        stamp.feed(static_cast<std::uint64_t>(status.st_ctim.tv_sec), 8);
        stamp.feed(static_cast<std::uint64_t>(status.st_ctim.tv_nsec), 8);
        if (S_ISREG(status.st_mode)) {
            total += status.st_size;
        } else if (S_ISDIR(status.st_mode) && depth < stampWalkDepthLimit) {
            const int child = ::openat(streamDescriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) total += treeBytes(child, depth + 1, stamp);
        }
    }
    ::closedir(stream);
    return total;
}

FolderSizes sizes(const std::filesystem::path& session) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FolderSizes result;
    const int folder = ::open(session.c_str(), flags);
    if (folder < 0) return result;
    const int derived = ::openat(folder, "derived", flags);
    if (derived >= 0) {
        FolderStampHasher discarded;
        result.derived = treeBytes(derived, 1, discarded);
    }
    const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
        ::close(folder);
        return result;
    }
    FolderStampHasher stamp;
    result.bytes = treeBytes(duplicate, 0, stamp);
    result.stamp = stamp.finish();
    ::close(folder);
    return result;
}

SessionSummary summary(const std::filesystem::path& session, Date now) {
    return readSummary(session, RecorderChannel::liveness(session, now));
}

std::vector<SessionSummary> list(const std::filesystem::path& root, Date now) {
    std::vector<SessionSummary> rows;
    for (const auto& folder : sessionFolders(root)) rows.push_back(summary(folder, now));
    std::stable_sort(rows.begin(), rows.end(), [](const SessionSummary& a, const SessionSummary& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id < b.id;
    });
    return rows;
}

}  // namespace auren::SessionCatalog
