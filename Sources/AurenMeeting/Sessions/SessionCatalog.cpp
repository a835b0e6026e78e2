/*
 * Lists session folders and builds a summary row for each. For every row it works out the
 * recorder's liveness, then walks the folder tree for its sizes and a stamp, and uses the stamp to
 * ask the cache for a row before reading the session afresh. list and summary share this path
 * through catalogRow; list also passes one job lock state along all its rows and sorts the result.
 */
#include "AurenMeeting/Sessions/SessionCatalog.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <unordered_set>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Control/RecorderChannel.hpp"
#include "AurenMeeting/Sessions/SessionCatalogCache.hpp"
#include "AurenMeeting/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionCatalog {

namespace Steps {

const Log& log() {
    static const Log catalogLog("meeting");
    return catalogLog;
}

// nullopt means the root could not be opened, an empty vector that it holds no session folders;
// sessionFolders turns both into an empty vector.
std::optional<std::vector<std::filesystem::path>> listedSessionFolders(const std::filesystem::path& root) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(root.c_str());
    if (stream == nullptr) return std::nullopt;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        // Copies the name, since the entry may be overwritten by the next readdir.
        if (SessionPaths::isListedSessionFolderName(name)) names.emplace_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    std::vector<std::filesystem::path> folders;
    for (const auto& name : names) {
        const std::filesystem::path folder = root / name;
        struct stat status {};
        // lstat looks at the entry itself, so a link to a folder is left out, as is an entry that
        // has vanished since it was listed.
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) folders.push_back(folder);
    }
    return folders;
}

}  // namespace Steps

namespace {

// A folder's row: from the cache when it still holds for the folder's stamp
// and liveness (with the job of now), else read, and kept when it settles.
SessionSummary catalogRow(const std::filesystem::path& session, Date now,
                          std::optional<DeepTranscriptionLock::State>& jobState, SessionCatalogCache* cache) {
    const RecorderLiveness liveness = RecorderChannel::liveness(session, now);
    const FolderSizes folderSizes = sizes(session);
    // A folder without a stamp is read each time and never stored, as nothing could tell whether
    // its row still holds.
    if (folderSizes.stamp && cache != nullptr) {
        if (auto row = cache->lookup(session, *folderSizes.stamp, liveness, now)) {
            if (!jobState) jobState = Steps::jobLockState();
            // The job lock is not part of the folder's stamp, so this field is worked out again
            // even for a cached row.
            row->jobInProgress = Steps::jobInProgress(*jobState, row->id);
            return *row;
        }
        SessionSummary row = Steps::readSummary(session, liveness, folderSizes, jobState);
        // The stamp was taken before the read. If the folder changes in between, the row is kept
        // under the old stamp, not the new one.
        cache->store(row, session, *folderSizes.stamp, now);
        return row;
    }
    return Steps::readSummary(session, liveness, folderSizes, jobState);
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
    return Steps::listedSessionFolders(root).value_or(std::vector<std::filesystem::path>{});
}

namespace {

constexpr std::size_t stampWalkBufferSize = 32768;

// One directory of the walk, read with getdents64 straight from its
// descriptor (which it takes over and closes). `derived`, when given, also
// receives the bytes below an entry named "derived".
std::int64_t walkStampTree(int descriptor, int depth, FolderStampHasher& stamp, std::int64_t* derived) {
    // Each level of the recursion has its own buffer, on the heap to spare the stack. Depths 0 to
    // 16 can be open at once, which makes 17 buffers, or 557,056 bytes, and 17 descriptors.
    const auto buffer = std::make_unique<char[]>(stampWalkBufferSize);
    ssize_t filled = ::getdents64(descriptor, buffer.get(), stampWalkBufferSize);
    if (filled < 0) {
        ::close(descriptor);
        stamp.feed(static_cast<std::uint64_t>(depth), 8);
        return 0;
    }
    std::int64_t total = 0;
    while (filled > 0) {
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
            // Advances before the checks below, so every continue moves on to the next entry.
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat status {};
            // An entry removed since it was listed adds nothing to the stamp or the total.
            if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const std::string_view nameBytes(name);
            // The length goes in ahead of the name, marking where the name ends and the numbers
            // begin. An entry named "derived" feeds 8 + 7 + 2 + 6 × 8 = 65 bytes.
            stamp.feed(nameBytes.size() + 1, 8);
            stamp.feed(nameBytes);
            stamp.feed(static_cast<std::uint64_t>(status.st_mode), 2);
            stamp.feed(static_cast<std::uint64_t>(status.st_ino), 8);
            stamp.feed(static_cast<std::uint64_t>(status.st_size), 8);
            stamp.feed(static_cast<std::uint64_t>(status.st_mtim.tv_sec), 8);
            stamp.feed(static_cast<std::uint64_t>(status.st_mtim.tv_nsec), 8);
            // The status-change time also reveals a rewrite whose modification time was set back.
            stamp.feed(static_cast<std::uint64_t>(status.st_ctim.tv_sec), 8);
            stamp.feed(static_cast<std::uint64_t>(status.st_ctim.tv_nsec), 8);
            if (S_ISREG(status.st_mode)) {
                total += status.st_size;
            } else if (S_ISDIR(status.st_mode) && depth < stampWalkDepthLimit) {
                // If the folder has been swapped for a link since fstatat, these flags make the
                // open fail and nothing below it is counted.
                const int child = ::openat(descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    // Passing nullptr means only a "derived" directly in the starting folder is
                    // reported, not one deeper down.
                    const std::int64_t below = walkStampTree(child, depth + 1, stamp, nullptr);
                    total += below;
                    if (derived != nullptr && nameBytes == "derived") *derived = below;
                }
            }
        }
        filled = ::getdents64(descriptor, buffer.get(), stampWalkBufferSize);
    }
    ::close(descriptor);
    return total;
}

}  // namespace

std::int64_t treeBytes(int descriptor, int depth, FolderStampHasher& stamp) {
    return walkStampTree(descriptor, depth, stamp, nullptr);
}

FolderSizes sizes(const std::filesystem::path& session) {
    FolderSizes result;
    const int folder = ::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return result;
    FolderStampHasher stamp;
    // bytes includes the derived part: 6 MB of recordings beside 4 MB in derived gives 10 and 4.
    result.bytes = walkStampTree(folder, 0, stamp, &result.derived);
    result.stamp = stamp.finish();
    return result;
}

SessionSummary summary(const std::filesystem::path& session, Date now,
                       const std::optional<DeepTranscriptionLock::State>& jobState, SessionCatalogCache* cache) {
    // A local copy, because catalogRow may fill in the state and the caller's value is const.
    std::optional<DeepTranscriptionLock::State> state = jobState;
    return catalogRow(session, now, state, cache);
}

std::vector<SessionSummary> list(const std::filesystem::path& root, Date now, SessionCatalogCache* cache) {
    // Read once up front, so all rows of a listing reflect the same lock state.
    std::optional<DeepTranscriptionLock::State> jobState = Steps::jobLockState();
    const auto folders = sessionFolders(root);
    if (cache != nullptr) {
        std::unordered_set<std::string> paths;
        for (const auto& folder : folders) paths.insert(folder.string());
        // Tells the cache which folders are listed now, before any row is looked up.
        cache->keep(paths);
    }
    std::vector<SessionSummary> rows;
    rows.reserve(folders.size());
    for (const auto& folder : folders) rows.push_back(catalogRow(folder, now, jobState, cache));
    std::stable_sort(rows.begin(), rows.end(), [](const SessionSummary& a, const SessionSummary& b) {
        // Newest first; the ID settles equal times, so the order does not depend on folder names
        // unless both match.
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id < b.id;
    });
    return rows;
}

}  // namespace auren::SessionCatalog
