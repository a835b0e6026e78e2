#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/OpenReviews/AppReviews.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionJobs.hpp"

namespace auren {

class BackgroundJobCoordinator;
class EchoCatchUpJobs;

// The reviews of ended meetings that wait for their final transcript while
// only the echo catch-up holds that pass back (the catch-up's scan at the
// app's launch, or older meetings' echo analysis ahead of it). Opened over
// the meeting, such a review would keep the pass waiting until it closed,
// since the jobs leave a meeting under review alone. Main executor only.
class AppReviewsBehindCatchUp {
public:
    // What the background jobs say after a pass.
    struct Jobs {
        // The meeting whose final transcript is in hand.
        std::optional<std::string> running;
        // The meeting whose final transcript only catch-up work held back at
        // the last pass that weighed every kind's pick.
        std::optional<std::string> held;
        // An echo catch-up job is in hand.
        bool catchUpInHand = false;
        // The meeting the final transcripts' own rule would run first, with
        // nothing else in hand and no meeting in use.
        std::optional<std::string> firstToRun;
    };

    // The jobs' facts, the final transcripts' conditions as given.
    static Jobs jobs(const BackgroundJobCoordinator& coordinator, const DeepTranscriptionJobs& deep,
                     const EchoCatchUpJobs& echo, const DeepTranscriptionJobs::Conditions& conditions);
    // Whether the final transcript of `sessionID` waits only for the echo
    // catch-up: its pick was held back by it, or a catch-up job is in hand
    // and the meeting is the one to run first once it ends.
    static bool waits(const std::string& sessionID, const Jobs& jobs);

    void add(AppReviewRequest request);
    bool empty() const noexcept { return waiting_.empty(); }

    // After a pass: a review whose pass started moves to `afterPass` (it
    // opens when the pass ends), one that still waits stays, and the others
    // leave to be opened now, in the order of their meetings.
    std::vector<AppReviewRequest> settle(const Jobs& jobs, std::map<std::string, AppReviewRequest>& afterPass);

private:
    std::map<std::string, AppReviewRequest> waiting_;
};

}  // namespace auren
