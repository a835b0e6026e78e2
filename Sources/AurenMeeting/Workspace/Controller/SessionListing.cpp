/*
 * Runs the lister on the worker pool and hands its rows back through a task. `list` passes the
 * lister, the root and the shared cache to a coroutine, and `interrupted` filters the rows of such
 * a listing. Both coroutines are static and take their arguments by value, so their frames own
 * what they use.
 */
#include "AurenMeeting/Workspace/Controller/SessionListing.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"

namespace auren {

SessionListing::SessionListing(SessionLister lister, std::filesystem::path root, const SystemEnv& env)
    : lister_(lister ? std::move(lister)
                     : [&env](const std::filesystem::path& folder, Date now, SessionCatalogCache* cache) {
                           return SessionCatalog::list(folder, now, env, cache);
                       }),
      root_(std::move(root)) {}

Task<std::vector<SessionSummary>> SessionListing::list(Date at) const {
    return listOffMain(lister_, root_, at, cache_);
}

Task<std::vector<SessionSummary>> SessionListing::interrupted(std::set<std::string> excluding, Date at) const {
    return interruptedOf(list(at), std::move(excluding));
}

Task<std::vector<SessionSummary>> SessionListing::listOffMain(SessionLister lister, std::filesystem::path root, Date at,
                                                              std::shared_ptr<SessionCatalogCache> cache) {
    // The closure shares ownership of the cache, which keeps the raw pointer valid during the
    // call. The stop token is not looked at, so a listing once begun is not cut short here.
    auto work = [lister = std::move(lister), root = std::move(root), at, cache = std::move(cache)](std::stop_token) {
        return lister(root, at, cache.get());
    };
    // Covers both the hand-over and the wait. The caller cannot tell this empty result from a
    // folder without sessions.
    try {
        Task<std::vector<SessionSummary>> listing = offload(std::move(work));
        co_return co_await std::move(listing);
    } catch (const std::exception&) {
        co_return std::vector<SessionSummary>{};  // the pool is shutting down
    }
}

Task<std::vector<SessionSummary>> SessionListing::interruptedOf(Task<std::vector<SessionSummary>> listing,
                                                                std::set<std::string> excluding) {
    const std::vector<SessionSummary> rows = co_await std::move(listing);
    std::vector<SessionSummary> interrupted;
    for (const SessionSummary& row : rows) {
        if (row.state == SessionState::interrupted && !excluding.contains(row.id)) interrupted.push_back(row);
    }
    co_return interrupted;
}

}  // namespace auren
