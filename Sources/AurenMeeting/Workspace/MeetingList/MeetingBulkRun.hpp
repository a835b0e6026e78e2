#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkAction.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingUseRegistry.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// A delete of several meetings at once: the meetings are first held in the
// registry of sessions in use under a waiting label, then worked on one at
// a time. Every held meeting is let go exactly once, after its own work or
// when the run is cancelled; a use that the work changed is never ended here.
// `reserve` and `run` belong on the main executor, as does the registry.
struct MeetingBulkRun {
    // A meeting that was not deleted and why.
    struct Failure {
        std::string id;
        std::string title;    // the meeting's display title when it failed
        std::string message;  // a sentence

        bool operator==(const Failure&) const = default;
    };

    struct Result {
        std::vector<std::string> succeeded;  // ids, in the order worked on
        std::vector<Failure> failures;       // the refused meetings first, then the failed ones
        bool cancelled = false;

        bool operator==(const Result&) const = default;
    };

    struct Reservation {
        std::vector<SessionSummary> reserved;  // held under the waiting label, in the given order
        std::vector<Failure> refused;          // another operation held them

        bool operator==(const Reservation&) const = default;
    };

    // What the app asks when the user quits while a run works.
    struct QuitQuestion {
        std::string title;
        std::string text;
        std::string wait;  // the button that lets the run finish
        std::string quit;  // the button that quits after the meeting at hand

        bool operator==(const QuitQuestion&) const = default;
    };

    // The work on one meeting: nothing on success, else the sentence that
    // says why it failed.
    using Work = std::function<Task<std::optional<std::string>>(SessionSummary)>;

    // Holds the meetings under `waiting` (one `beginUsing` call); a meeting
    // another operation already holds is refused with "Murmel is working on
    // it (<its use>)."
    static Reservation reserve(const std::vector<SessionSummary>& meetings, const std::string& waiting,
                               MeetingUseRegistry& registry);

    // Awaits `each` for the reserved meetings one after the other, calling
    // `progress` with the number of meetings done (refused ones count as
    // done) before each. A cancellation of the task is looked at between
    // meetings only: the meetings not yet worked on are let go and the
    // result says `cancelled`; one that comes during the last meeting is not
    // reported. When `each` throws, its meeting and the later ones are let go
    // and the exception goes on to the caller.
    static Task<Result> run(Reservation reservation, std::string waiting, std::shared_ptr<MeetingUseRegistry> registry,
                            std::function<void(int)> progress, Work each);

    static QuitQuestion quitQuestion(int remaining, MeetingBulkAction action);
};

}  // namespace auren
