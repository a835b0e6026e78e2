#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SessionFolderOpener.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionCatalog {

namespace Steps {

const Log& log() {
    static const Log catalogLog("meeting");
    return catalogLog;
}

std::optional<ListedRoot> listedRoot(const std::filesystem::path& root) {
    ListedRoot listed;
    listed.fd.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed.fd) return std::nullopt;
    const auto buffer = std::make_unique_for_overwrite<char[]>(catalogReadBufferSize);
    for (;;) {
        const ssize_t filled = ::getdents64(listed.fd.get(), buffer.get(), catalogReadBufferSize);
        if (filled <= 0) break;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (!SessionPaths::isListedSessionFolderName(name)) continue;
            // The entry's own type, links not followed; a file system that
            // does not give it is asked.
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                folder = ::fstatat(listed.fd.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(status.st_mode);
            }
            if (folder) listed.names.emplace_back(name);
        }
    }
    std::sort(listed.names.begin(), listed.names.end());
    return listed;
}

std::optional<std::vector<std::filesystem::path>> listedSessionFolders(const std::filesystem::path& root) {
    const auto listed = listedRoot(root);
    if (!listed) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    folders.reserve(listed->names.size());
    for (const auto& name : listed->names) folders.push_back(root / name);
    return folders;
}

}  // namespace Steps

namespace {

// Whether the recorder's liveness can be told from the folder's names alone:
// none of the entries the probe looks at is there.
bool catalogNoRecorderEntries(const std::vector<std::string>& names) {
    return std::none_of(names.begin(), names.end(),
                        [](const std::string& name) { return RecorderChannel::isLivenessEntry(name); });
}

// What reading the rows of one listing (or one row) goes by: its time, the
// job lock's state once probed, the cache if any, the summary reader, the
// environment the job lock is probed through and how much of a row no cache
// keeps is read.
struct CatalogReading {
    Date now;
    std::optional<DeepTranscriptionLock::State>& jobState;
    SessionCatalogCache* cache;
    const SummaryReader& readSummary;
    const SystemEnv& env;
    RowDetail detail = RowDetail::whole;
};

// A row for the folder's sizes and liveness: from the cache when it still
// holds for the folder's stamp and liveness (with the job of now), else read,
// and kept when it settles.
SessionSummary catalogSizedRow(const std::filesystem::path& session, const FolderSizes& folderSizes,
                               RecorderLiveness liveness, const CatalogReading& reading) {
    SessionCatalogCache* cache = reading.cache;
    if (folderSizes.stamp && cache != nullptr) {
        if (auto row = cache->lookup(session, *folderSizes.stamp, liveness, reading.now)) {
            if (!reading.jobState) reading.jobState = Steps::jobLockState(reading.env);
            row->jobInProgress = Steps::jobInProgress(*reading.jobState, row->id);
            return std::move(*row);
        }
        SessionSummary row = Steps::readSummary(
            session, {liveness, folderSizes, reading.jobState, reading.readSummary, RowDetail::whole}, reading.env);
        cache->store(row, session, *folderSizes.stamp, reading.now);
        return row;
    }
    return Steps::readSummary(session, {liveness, folderSizes, reading.jobState, reading.readSummary, reading.detail},
                              reading.env);
}

// A folder's row: from the cache when it still holds for the folder's stamp
// and liveness (with the job of now), else read, and kept when it settles.
// `folder` is the open session folder, none when it could not be opened.
SessionSummary catalogRow(const std::filesystem::path& session, const std::optional<UniqueFD>& folder,
                          const CatalogReading& reading) {
    const Date now = reading.now;
    SessionCatalogCache* cache = reading.cache;
    // A folder that cannot be opened has no status and a writer lock that
    // cannot be checked, nor sizes or a stamp.
    if (!folder) {
        return Steps::readSummary(
            session, {RecorderLiveness::capturing, FolderSizes{}, reading.jobState, reading.readSummary, reading.detail},
            reading.env);
    }
    const int descriptor = folder->get();
    // Every file of the row is read through this one opening of the folder.
    const SessionFolderReading folderReading(descriptor, session);

    std::shared_ptr<const FolderListings> previous;
    struct stat own {};
    bool recording = false;
    const FolderListings::Directory* top = nullptr;
    if (cache != nullptr && ::fstat(descriptor, &own) == 0) {
        recording = true;
        previous = cache->listings(session);
        if (previous) top = previous->find(own, now);
    }
    const RecorderLiveness liveness = top != nullptr && catalogNoRecorderEntries(top->names)
                                          ? RecorderLiveness::dead
                                          : RecorderChannel::liveness(descriptor, now, reading.env);
    // Without a cache no stamp is kept, so none is made.
    if (cache == nullptr) return catalogSizedRow(session, Steps::folderSizes(descriptor), liveness, reading);
    Steps::FolderWalk walk = Steps::walkFolder(descriptor, now, recording ? &own : nullptr, previous.get());
    if (walk.listings) cache->storeListings(session, std::move(walk.listings));

    return catalogSizedRow(session, walk.sizes, liveness, reading);
}

// The row of a finished session folder `name` of the listed root `rootFD`
// whose directories all hold for the listings of its last walk, looked at
// without opening it; nothing when that does not hold or the folder changes
// meanwhile, and the folder is then opened and walked as usual.
// `reading` has a cache.
std::optional<SessionSummary> catalogKeptRow(int rootFD, const std::string& name, const std::filesystem::path& session,
                                             const CatalogReading& reading) {
    const std::shared_ptr<const FolderListings> previous = reading.cache->listings(session);
    if (!previous) return std::nullopt;
    // The walk makes sure the folder is still the one these names were kept for.
    const FolderListings::Directory* top = previous->top();
    if (top == nullptr || !catalogNoRecorderEntries(top->names)) return std::nullopt;
    const std::optional<FolderSizes> folderSizes = Steps::walkKeptFolder(rootFD, name, reading.now, *previous);
    if (!folderSizes) return std::nullopt;
    return catalogSizedRow(session, *folderSizes, RecorderLiveness::dead, reading);
}

}  // namespace

SessionState state(const std::string& manifestStatus, RecorderLiveness liveness) {
    return sessionStateOf(manifestStatus, liveness);
}

std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root) {
    return Steps::listedSessionFolders(root).value_or(std::vector<std::filesystem::path>{});
}

SessionSummary summary(const std::filesystem::path& session, Date now, const SystemEnv& env,
                       const std::optional<DeepTranscriptionLock::State>& jobState, SessionCatalogCache* cache,
                       const SummaryReader& readSummary) {
    std::optional<DeepTranscriptionLock::State> state = jobState;
    return catalogRow(session, SessionFolderOpener::openByPath(session, env), {now, state, cache, readSummary, env});
}

std::vector<SessionSummary> list(const std::filesystem::path& root, Date now, const SystemEnv& env,
                                 SessionCatalogCache* cache, const SummaryReader& readSummary) {
    ListRequest request{.root = root, .now = now, .env = env, .cache = cache};
    request.readSummary = readSummary;
    return list(request);
}

std::vector<SessionSummary> list(const ListRequest& request) {
    const std::filesystem::path& root = request.root;
    const SystemEnv& env = request.env;
    SessionCatalogCache* cache = request.cache;
    std::optional<DeepTranscriptionLock::State> jobState = Steps::jobLockState(env);
    const CatalogReading reading{request.now, jobState, cache, request.readSummary, env, request.detail};
    auto listed = Steps::listedRoot(root);
    std::vector<std::filesystem::path> folders;
    if (listed) {
        folders.reserve(listed->names.size());
        for (const auto& name : listed->names) folders.push_back(root / name);
    }
    if (cache != nullptr) {
        std::unordered_set<std::string> paths;
        for (const auto& folder : folders) paths.insert(folder.string());
        cache->keep(paths);
    }
    std::vector<SessionSummary> rows(folders.size());
    if (!listed) return rows;
    // The rows of the folders `begin` to `end`, in place.
    const auto readRows = [&](std::size_t begin, std::size_t end) {
        SessionFolderOpener opener(root, listed->fd.get(), env);
        for (std::size_t index = begin; index < end; ++index) {
            if (cache != nullptr && opener.unpinned(listed->names[index])) {
                if (auto row = catalogKeptRow(listed->fd.get(), listed->names[index], folders[index], reading)) {
                    rows[index] = std::move(*row);
                    continue;
                }
            }
            const std::optional<UniqueFD> folder = opener.open(listed->names[index], folders[index]);
            rows[index] = catalogRow(folders[index], folder, reading);
        }
    };
    // Rows a cache keeps are read on the calling thread; others side by side
    // when asked, a run of folders to each thread.
    const std::size_t count = folders.size();
    const std::size_t parts =
        cache != nullptr ? 1
                         : std::clamp<std::size_t>(
                               std::min(usableCores(), count / std::max<std::size_t>(request.rowsPerThread, 1)), 1,
                               std::max<std::size_t>(request.threads, 1));
    if (parts == 1) {
        readRows(0, count);
    } else {
        std::vector<std::exception_ptr> failures(parts);
        runSideBySide(parts, [&](std::size_t part) {
            try {
                readRows(count * part / parts, count * (part + 1) / parts);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        });
        for (const auto& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SessionSummary& a, const SessionSummary& b) {
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        return a.id < b.id;
    });
    return rows;
}

}  // namespace auren::SessionCatalog
