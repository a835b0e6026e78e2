/*
 * Builds, checks and prints stored summaries, and defines their JSON form. made prepares a new
 * record by setting its millisecond time and clearing two optional fields, and problem tests a
 * record's values against fixed limits and a time window. The two do not call each other, so a
 * record from made has not been checked.
 */
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"

#include <chrono>
#include <ostream>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// This and the limits below count characters as a reader sees them, not bytes; the list limit
// counts entries.
constexpr std::size_t summaryRecordTitleLimit = 60;
constexpr std::size_t summaryRecordSummaryLimit = 321;
constexpr std::size_t summaryRecordListLimit = 5;
constexpr std::size_t summaryRecordItemLimit = 201;
constexpr std::size_t summaryRecordRequestLimit = 64;
// 2020-01-01 00:00:00 UTC: no summary was made before it.
constexpr std::int64_t summaryRecordEarliestMilliseconds = 1'577'836'800'000;
// One day of allowance, so a record from a computer whose clock runs somewhat ahead is still
// accepted.
constexpr std::chrono::seconds summaryRecordClockSlack{86'400};

// Rounds down, so 1.9 ms becomes 1.
std::int64_t summaryRecordMilliseconds(Date date) {
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// Trimmed of white space and line breaks, not empty, at most `limit` characters.
bool summaryRecordTextFits(const std::string& text, std::size_t limit) {
    // White space around the text does not count: 60 characters and a trailing space still fit a
    // title. List items differ, as their length is taken untrimmed.
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    return !trimmed.empty() && Graphemes::count(trimmed) <= limit;
}

// At most five entries, none blank, each at most 201 characters as stored.
bool summaryRecordListFits(const std::vector<std::string>& items) {
    if (items.size() > summaryRecordListLimit) return false;
    for (const std::string& item : items) {
        if (Unicode::trimmedWhitespace(item).empty() || Graphemes::count(item) > summaryRecordItemLimit) return false;
    }
    return true;
}

}  // namespace

// Works on its own copy. Whatever the caller put in these three fields is replaced, so the
// millisecond time always agrees with createdAt.
MeetingSummaryRecord MeetingSummaryRecord::made(MeetingSummaryRecord fields) {
    fields.createdAtMilliseconds = summaryRecordMilliseconds(fields.createdAt);
    fields.exportsPending.reset();
    fields.answersRequest.reset();
    return fields;
}

// Gives the first part that fails, in the order tested, as words to put in a message; nothing
// means that every check passed.
std::optional<std::string> MeetingSummaryRecord::problem(Date now) const {
    if (!summaryRecordTextFits(title, summaryRecordTitleLimit)) return "the title";
    if (!summaryRecordTextFits(summary, summaryRecordSummaryLimit)) return "the summary";
    if (!summaryRecordListFits(points) || !summaryRecordListFits(actions)) return "the key points or action items";
    if (parts && *parts < 0) return "the parts";
    if (answersRequest && (answersRequest->empty() || Graphemes::count(*answersRequest) > summaryRecordRequestLimit)) {
        return "the request it answers";
    }
    // With 4 parts, 4 left out passes and 5 fails. When the number of parts is absent, only a
    // negative count is refused.
    if (skippedParts && (*skippedParts < 0 || (parts && *skippedParts > *parts))) return "the parts left out";
    const std::int64_t latest = summaryRecordMilliseconds(now + summaryRecordClockSlack);
    const auto inRange = [&](std::int64_t milliseconds) {
        return milliseconds >= summaryRecordEarliestMilliseconds && milliseconds <= latest;
    };
    // Both forms of the time are tested, since a record that did not come from made may hold two
    // that differ. Both ends of the window are allowed.
    if (!inRange(summaryRecordMilliseconds(createdAt)) ||
        (createdAtMilliseconds && !inRange(*createdAtMilliseconds))) {
        return "the time it was made";
    }
    return std::nullopt;
}

// Gives the lists as counts and omits the title and summary, so printing a record does not reveal
// what was said; debugFields holds to the same five values.
std::string MeetingSummaryRecord::description() const {
    return "MeetingSummaryRecord(sessionID: " + sessionID + ", transcriptID: " + transcriptID +
           ", points: " + std::to_string(points.size()) + ", actions: " + std::to_string(actions.size()) +
           ", model: " + model + ")";
}

std::vector<std::pair<std::string, std::string>> MeetingSummaryRecord::debugFields() const {
    return {{"sessionID", sessionID},
            {"transcriptID", transcriptID},
            {"points", std::to_string(points.size())},
            {"actions", std::to_string(actions.size())},
            {"model", model}};
}

std::ostream& operator<<(std::ostream& out, const MeetingSummaryRecord& value) { return out << value.description(); }

// The members handed to the JSON functions below; a new stored member has to be named here too.
constexpr auto meetingSummaryRecordFields =
    AUREN_JSON_FIELDS(MeetingSummaryRecord, schemaVersion, sessionID, transcriptID, title, summary, points, actions,
        model, language, createdAt, parts, skippedParts, exportsPending, createdAtMilliseconds, answersRequest,
        namesDigest);

AUREN_JSON_TREE_FUNCTIONS(MeetingSummaryRecord, meetingSummaryRecordFields)

}  // namespace auren
