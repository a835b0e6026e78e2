#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Lists the sessions folder at `now`, through the cache; called on the worker
// pool.
using SessionLister =
    std::function<std::vector<SessionSummary>(const std::filesystem::path& root, Date now, SessionCatalogCache* cache)>;

// The meeting controller's listings of its sessions folder, each made on the
// worker pool through the one catalogue cache they share. A listing's task
// holds copies of what it needs: it may outlive this.
class SessionListing {
public:
    // An empty lister: SessionCatalog::list, on `env` (which must outlive the
    // listing).
    SessionListing(SessionLister lister, std::filesystem::path root, const SystemEnv& env);

    // The listing of the folder at `at`; empty when the pool is shutting down.
    Task<std::vector<SessionSummary>> list(Date at) const;
    // The interrupted recordings of the listing at `at` not in `excluding`,
    // in list order.
    Task<std::vector<SessionSummary>> interrupted(std::set<std::string> excluding, Date at) const;

private:
    static Task<std::vector<SessionSummary>> listOffMain(SessionLister lister, std::filesystem::path root, Date at,
                                                         std::shared_ptr<SessionCatalogCache> cache);
    static Task<std::vector<SessionSummary>> interruptedOf(Task<std::vector<SessionSummary>> listing,
                                                           std::set<std::string> excluding);

    const SessionLister lister_;
    const std::filesystem::path root_;
    // Shared with the listings on the worker pool, which may outlive this.
    const std::shared_ptr<SessionCatalogCache> cache_ = std::make_shared<SessionCatalogCache>();
};

}  // namespace auren
