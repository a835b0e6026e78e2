/*
 * Holds a batch of meetings in the use registry, then works through them one at a time and gathers
 * successes and failures in one result. `reserve` splits the selection into held and refused
 * meetings. Its result goes to `run` together with the same waiting label, because `run` lets go
 * only of uses whose label still equals it. Refusals become the first failures and also count in
 * the progress numbers.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkRun.hpp"

#include <exception>
#include <map>
#include <set>
#include <stop_token>
#include <utility>

namespace auren {

namespace {

// Ends the meeting's use when it is still the run's own.
void release(MeetingUseRegistry& registry, const std::string& id, const std::string& waiting) {
    // The work may have put its own label in place of the waiting one; comparing first leaves that
    // use alone, and an id without any use compares unequal too.
    if (registry.use(id) == waiting) registry.endUsing(id);
}

void releaseFrom(MeetingUseRegistry& registry, const std::vector<SessionSummary>& meetings, std::size_t first,
                 const std::string& waiting) {
    for (std::size_t i = first; i < meetings.size(); ++i) release(registry, meetings[i].id, waiting);
}

}  // namespace

MeetingBulkRun::Reservation MeetingBulkRun::reserve(const std::vector<SessionSummary>& meetings,
                                                    const std::string& waiting, MeetingUseRegistry& registry) {
    std::map<std::string, std::string> usesBefore;
    std::vector<std::string> ids;
    ids.reserve(meetings.size());
    for (const auto& meeting : meetings) {
        // Labels are read ahead of `beginUsing`, so a refusal names the use found at the time of
        // the request; a refused id without one gets the sentence without parentheses.
        if (auto use = registry.use(meeting.id)) usesBefore.emplace(meeting.id, std::move(*use));
        ids.push_back(meeting.id);
    }
    const std::set<std::string> granted = registry.beginUsing(ids, waiting);

    Reservation reservation;
    for (const auto& meeting : meetings) {
        if (granted.contains(meeting.id)) {
            reservation.reserved.push_back(meeting);
            continue;
        }
        std::string message = "Murmel is working on it";
        if (const auto use = usesBefore.find(meeting.id); use != usesBefore.end()) {
            message += " (" + use->second + ")";
        }
        message += ".";
        reservation.refused.push_back({meeting.id, meeting.displayTitle(), std::move(message)});
    }
    return reservation;
}

Task<MeetingBulkRun::Result> MeetingBulkRun::run(Reservation reservation, std::string waiting,
                                                 std::shared_ptr<MeetingUseRegistry> registry,
                                                 std::function<void(int)> progress, Work each) {
    Result result;
    result.failures = reservation.refused;
    // Refers into the by-value parameter, which lives in the coroutine frame and so outlasts every
    // suspension below.
    const auto& meetings = reservation.reserved;
    const int refused = static_cast<int>(reservation.refused.size());
    const std::stop_token token = co_await currentToken();

    for (std::size_t i = 0; i < meetings.size(); ++i) {
        // Meeting `i` has not been started at this point, so it is let go with the later ones.
        // With five meetings and a stop during the second, the loop ends at i = 2 and releases the
        // last three.
        if (token.stop_requested()) {
            releaseFrom(*registry, meetings, i, waiting);
            result.cancelled = true;
            co_return result;
        }
        const SessionSummary& meeting = meetings[i];
        std::optional<std::string> message;
        // The progress callback and the creation of the work are covered as well: an exception
        // from either also lets go of meeting `i` and the later ones. With 2 refused and 3
        // reserved meetings, `progress` gets 2, 3 and 4.
        try {
            if (progress) progress(static_cast<int>(i) + refused);
            auto work = each(meeting);
            message = co_await std::move(work);
        } catch (...) {
            // Nothing stays held by a run that ends this way.
            releaseFrom(*registry, meetings, i, waiting);
            throw;
        }
        // A failed meeting is let go just like a deleted one, without waiting for the rest of the
        // run.
        release(*registry, meeting.id, waiting);
        if (message) {
            result.failures.push_back({meeting.id, meeting.displayTitle(), std::move(*message)});
        } else {
            result.succeeded.push_back(meeting.id);
        }
    }
    co_return result;
}

// The action changes only the title. The text has a singular form for exactly 1, so 0 reads as a
// plural.
MeetingBulkRun::QuitQuestion MeetingBulkRun::quitQuestion(int remaining, MeetingBulkAction action) {
    QuitQuestion question;
    const bool meetings = action == MeetingBulkAction::deleteMeeting;
    question.title = std::string("Murmel is still ") +
                     (meetings ? "deleting meetings" : "deleting the audio of meetings") + ".";
    question.text = (remaining == 1 ? std::string("1 selected meeting is")
                                    : std::to_string(remaining) + " selected meetings are") +
                    " still to go. Finish Deleting goes on and quits when it is done. Quit Now quits once the meeting "
                    "being deleted now is done, and leaves the others as they are.";
    question.wait = "Finish Deleting";
    question.quit = "Quit Now";
    return question;
}

}  // namespace auren
