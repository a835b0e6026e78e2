#pragma once

#include <memory>
#include <set>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class ReviewSession;

// A review keeping the meeting's export files in step with its labels: the
// body of the queue's exports operation, the restart of an owed rewrite's
// wait, the exports operation its debounce queues, and the hand-edited
// export files moved aside meanwhile. Keeps no state of its own (what is
// owed is the session's export scheduler, the files moved aside its
// state's): made by its review and reached through it
// (ReviewSession::exportFiles). On the review's main executor.
class ReviewExportFiles {
public:
    explicit ReviewExportFiles(ReviewSession& session) : session_(session) {}
    ReviewExportFiles(const ReviewExportFiles&) = delete;
    ReviewExportFiles& operator=(const ReviewExportFiles&) = delete;

    // Remembers hand-edited export files moved aside: the names not known
    // yet become known and are appended to movedAsideExports sorted by name;
    // a name already known is never listed twice.
    void noteMovedAside(const std::set<std::string>& names);

    // The body of the queue's exports operation: nothing (no status line,
    // no file read) unless a rewrite is owed; else, with the status line
    // "Updating the transcript files…", rewrites the export files on the
    // worker pool under the session's speaker lock (2 s). Written: nothing
    // owed, no problem, the moved-aside files noted. Failed: still owed,
    // the problem "The transcript files could not be updated: " and the
    // error's sentence, an error line, and the error rethrown.
    Task<void> regenerate();

    // Restarts the wait of an owed export rewrite (the exports scheduler's
    // schedule); nothing once the review closed.
    void markPending();

    // What the export scheduler runs when its wait ends: one exports
    // operation queued on the session, if it is still there, and awaited
    // (its failure is the operation's, shown by the scheduler).
    static Task<void> fired(std::weak_ptr<ReviewSession> weak);

private:
    ReviewSession& session_;
};

}  // namespace auren
