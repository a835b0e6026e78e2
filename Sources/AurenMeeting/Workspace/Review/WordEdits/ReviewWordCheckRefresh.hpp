#pragma once

#include <filesystem>
#include <memory>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckReads.hpp"

namespace auren {

class ReviewSession;

// A review reading its word checks again: one background read at a time of
// the checks of the snapshot shown, whose result the word checks
// (ReviewWordCheckReads, which own the checks and their read's state) take
// or drop. Keeps no state of its own: made by its review and reached
// through it (ReviewSession::wordCheckRefresh). On the review's main
// executor.
class ReviewWordCheckRefresh {
public:
    explicit ReviewWordCheckRefresh(ReviewSession& session) : session_(session) {}
    ReviewWordCheckRefresh(const ReviewWordCheckRefresh&) = delete;
    ReviewWordCheckRefresh& operator=(const ReviewWordCheckRefresh&) = delete;

    // Drops the checks and makes sure a read for the snapshot of now
    // follows: at once when none runs, else once the running one ends (any
    // number of calls during one read make one more read).
    void read();

private:
    // Starts the read of the snapshot shown, on copies: the session may
    // adopt another snapshot, or go, while it runs.
    void start();
    // The read itself, holding the session weakly; on its end, the checks
    // taken (and onChange), dropped, or read again.
    static Task<void> task(std::weak_ptr<ReviewSession> weak, ReviewWordCheckReads::Reader reader,
                           SpeakerSessionSnapshot snapshot, std::filesystem::path session);

    ReviewSession& session_;
};

}  // namespace auren
