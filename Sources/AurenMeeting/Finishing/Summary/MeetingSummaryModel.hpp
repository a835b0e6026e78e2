#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenMeeting/Model/SessionModel/MeetingSummaryModelName.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryNotes.hpp"

namespace auren {

// The language model a summary runs on, as a record of values and functions.
// Both functions block until the model answers (instructions and prompt in),
// may be called from any thread, and each call stands alone: no conversation
// is carried from one call to the next. A call whose stop token is stopped
// should end soon (with CancellationError or any other error): its answer is
// no longer wanted. They report the model's own conditions by throwing
// MeetingSummaryModelError; any other error ends the run unchanged.
struct MeetingSummaryModel {
    using NotesFunction =
        std::function<MeetingSummaryNotes(const std::string& instructions, const std::string& prompt, std::stop_token)>;
    using SummaryFunction =
        std::function<MeetingSummaryDraft(const std::string& instructions, const std::string& prompt, std::stop_token)>;

    std::string name;                // the model's identifier, stored with the summary
    std::int64_t contextTokens = 0;  // the model's context window; sets the budget of a request
    NotesFunction notes;             // notes on a part, and condensed notes
    SummaryFunction summary;         // title, summary, key points and action items

    // The time one request needs, from its texts, where the model can tell
    // (a local model by its speed on this computer): the summariser races a
    // request against the larger of this and its own limit. Unset: its own
    // limit alone.
    using TimeLimitFunction =
        std::function<std::chrono::nanoseconds(const std::string& instructions, const std::string& prompt)>;
    TimeLimitFunction notesTimeLimit;
    TimeLimitFunction summaryTimeLimit;

    // The stored name of the local model.
    static constexpr std::string_view localOnDevice = MeetingSummaryModelName::localOnDevice;

    // The name as people see it: "the local model" for the local model's
    // stored name, any other name as it is.
    static std::string displayName(std::string_view name) { return MeetingSummaryModelName::displayName(name); }
};

}  // namespace auren
