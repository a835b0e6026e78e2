/*
 * Tells which ended meetings' reviews stay closed while echo catch-up work delays their final
 * transcript, and when to let them go. jobs() gathers the facts, waits() judges one meeting by
 * them, and settle() applies that judgement to each request that add() has stored.
 */
#include "AurenApp/BackgroundJobs/AppReviewsBehindCatchUp.hpp"

#include <utility>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/EchoCatchUpJobs.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

namespace auren {

AppReviewsBehindCatchUp::Jobs AppReviewsBehindCatchUp::jobs(const BackgroundJobCoordinator& coordinator,
                                                            const DeepTranscriptionJobs& deep,
                                                            const EchoCatchUpJobs& echo,
                                                            const DeepTranscriptionJobs::Conditions& conditions) {
    Jobs facts;
    facts.running = coordinator.runningSession(deep);
    facts.held = coordinator.heldBehindCatchUp(deep);
    facts.catchUpInHand = coordinator.runningSession(echo).has_value();
    // Fields not set here keep their defaults; the answer is what would run, not what is running.
    DeepTranscriptionSchedule::Situation situation;
    situation.enabled = conditions.enabled;
    situation.modelInstalled = conditions.modelInstalled;
    situation.power = conditions.power;
    const DeepTranscriptionSchedule::Decision first = DeepTranscriptionSchedule::next(deep.queue(), situation);
    if (first.kind == DeepTranscriptionSchedule::Decision::Kind::run) facts.firstToRun = first.sessionID;
    return facts;
}

// With B held, B waits; with a catch-up job in hand and C first to run, C waits as well. An empty
// optional matches no ID.
bool AppReviewsBehindCatchUp::waits(const std::string& sessionID, const Jobs& jobs) {
    if (jobs.running == sessionID) return false;
    return jobs.held == sessionID || (jobs.catchUpInHand && jobs.firstToRun == sessionID);
}

void AppReviewsBehindCatchUp::add(AppReviewRequest request) {
    // Copied out first, since the request is moved in the next call. A newer request for the same
    // meeting replaces the older one.
    std::string sessionID = request.sessionID;
    waiting_.insert_or_assign(std::move(sessionID), std::move(request));
}

std::vector<AppReviewRequest> AppReviewsBehindCatchUp::settle(const Jobs& jobs,
                                                              std::map<std::string, AppReviewRequest>& afterPass) {
    std::vector<AppReviewRequest> opening;
    // With A, B and C stored, B running and C held, A is returned, B goes to afterPass and C
    // stays.
    for (auto waiting = waiting_.begin(); waiting != waiting_.end();) {
        if (waits(waiting->first, jobs)) {
            ++waiting;
            continue;
        }
        if (waiting->first == jobs.running) {
            afterPass.insert_or_assign(waiting->first, waiting->second);
        } else {
            opening.push_back(waiting->second);
        }
        waiting = waiting_.erase(waiting);
    }
    return opening;
}

}  // namespace auren
