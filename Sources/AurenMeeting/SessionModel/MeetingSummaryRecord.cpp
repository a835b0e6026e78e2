/*
 * Prepares, checks, prints and stores the summary record of a meeting. made normalises the fields
 * of a new record, and problem tests a record against the limits below and names the first part
 * that breaks one. The JSON functions only carry values across, so a record that has been read is
 * checked only once problem is called on it.
 */
#include "AurenMeeting/SessionModel/MeetingSummaryRecord.hpp"

#include <chrono>
#include <ostream>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

namespace {

// Text limits count graphemes, so a letter with a combining accent counts as one.
constexpr std::size_t summaryRecordTitleLimit = 60;
constexpr std::size_t summaryRecordSummaryLimit = 321;
constexpr std::size_t summaryRecordListLimit = 5;
constexpr std::size_t summaryRecordItemLimit = 201;
constexpr std::size_t summaryRecordRequestLimit = 64;
// 2020-01-01 00:00:00 UTC: no summary was made before it.
constexpr std::int64_t summaryRecordEarliestMilliseconds = 1'577'836'800'000;
// One day: a record stamped by a clock that runs somewhat ahead still passes.
constexpr std::chrono::seconds summaryRecordClockSlack{86'400};

std::int64_t summaryRecordMilliseconds(Date date) {
    // floor rounds down on both sides of 1970, where a plain cast would round earlier times up
    // towards zero.
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// Trimmed of white space and line breaks, not empty, at most `limit` characters.
bool summaryRecordTextFits(const std::string& text, std::size_t limit) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    // Outer white space does not count: a title of 60 characters with a space at each end still
    // fits.
    return !trimmed.empty() && Graphemes::count(trimmed) <= limit;
}

// At most five entries, none blank, each at most 201 characters as stored.
bool summaryRecordListFits(const std::vector<std::string>& items) {
    if (items.size() > summaryRecordListLimit) return false;
    for (const std::string& item : items) {
        // Blankness is judged on the trimmed item but length on the stored one, so 200 letters
        // followed by two spaces count as 202 and fail.
        if (Unicode::trimmedWhitespace(item).empty() || Graphemes::count(item) > summaryRecordItemLimit) return false;
    }
    return true;
}

}  // namespace

// Works on its own copy. The milliseconds are always derived from createdAt, replacing any value
// passed in, and the pending-export and request fields are cleared, so a caller that needs them
// must set them afterwards.
MeetingSummaryRecord MeetingSummaryRecord::made(MeetingSummaryRecord fields) {
    fields.createdAtMilliseconds = summaryRecordMilliseconds(fields.createdAt);
    fields.exportsPending.reset();
    fields.answersRequest.reset();
    return fields;
}

// Returns a short phrase for the first check that fails, in the order below, or nullopt when the
// record passes them all.
std::optional<std::string> MeetingSummaryRecord::problem(Date now) const {
    if (!summaryRecordTextFits(title, summaryRecordTitleLimit)) return "the title";
    if (!summaryRecordTextFits(summary, summaryRecordSummaryLimit)) return "the summary";
    if (!summaryRecordListFits(points) || !summaryRecordListFits(actions)) return "the key points or action items";
    if (parts && *parts < 0) return "the parts";
    // An absent request is fine, but one that is present must not be empty.
    if (answersRequest && (answersRequest->empty() || Graphemes::count(*answersRequest) > summaryRecordRequestLimit)) {
        return "the request it answers";
    }
    // The upper bound applies only when parts is known: 5 skipped of 4 fails, while 5 skipped with
    // no parts given passes.
    if (skippedParts && (*skippedParts < 0 || (parts && *skippedParts > *parts))) return "the parts left out";
    // With the slack, a time 23 hours after now passes and one 25 hours after it fails.
    const std::int64_t latest = summaryRecordMilliseconds(now + summaryRecordClockSlack);
    const auto inRange = [&](std::int64_t milliseconds) {
        return milliseconds >= summaryRecordEarliestMilliseconds && milliseconds <= latest;
    };
    // Both times must lie in range, though they are not compared with each other.
    if (!inRange(summaryRecordMilliseconds(createdAt)) ||
        (createdAtMilliseconds && !inRange(*createdAtMilliseconds))) {
        return "the time it was made";
    }
    return std::nullopt;
}

// Gives IDs, counts and the model but no title, summary or items, so streaming a record does not
// print what the meeting was about.
std::string MeetingSummaryRecord::description() const {
    return "MeetingSummaryRecord(sessionID: " + sessionID + ", transcriptID: " + transcriptID +
           ", points: " + std::to_string(points.size()) + ", actions: " + std::to_string(actions.size()) +
           ", model: " + model + ")";
}

// The same selection as description, so a change to one belongs in the other.
std::vector<std::pair<std::string, std::string>> MeetingSummaryRecord::debugFields() const {
    return {{"sessionID", sessionID},
            {"transcriptID", transcriptID},
            {"points", std::to_string(points.size())},
            {"actions", std::to_string(actions.size())},
            {"model", model}};
}

std::ostream& operator<<(std::ostream& out, const MeetingSummaryRecord& value) { return out << value.description(); }

void to_json(json& j, const MeetingSummaryRecord& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["transcriptID"] = value.transcriptID;
    j["title"] = value.title;
    j["summary"] = value.summary;
    j["points"] = value.points;
    j["actions"] = value.actions;
    j["model"] = value.model;
    AurenJSON::encodeIfPresent(j, "language", value.language);
    j["createdAt"] = value.createdAt;
    AurenJSON::encodeIfPresent(j, "parts", value.parts);
    AurenJSON::encodeIfPresent(j, "skippedParts", value.skippedParts);
    AurenJSON::encodeIfPresent(j, "exportsPending", value.exportsPending);
    AurenJSON::encodeIfPresent(j, "createdAtMilliseconds", value.createdAtMilliseconds);
    AurenJSON::encodeIfPresent(j, "answersRequest", value.answersRequest);
    AurenJSON::encodeIfPresent(j, "namesDigest", value.namesDigest);
}

// Uses the keys that to_json writes and applies no limits.
void fromJSON(const JSONReader& reader, MeetingSummaryRecord& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.transcriptID = reader.required<std::string>("transcriptID");
    value.title = reader.required<std::string>("title");
    value.summary = reader.required<std::string>("summary");
    value.points = reader.required<std::vector<std::string>>("points");
    value.actions = reader.required<std::vector<std::string>>("actions");
    value.model = reader.required<std::string>("model");
    value.language = reader.optional<std::string>("language");
    value.createdAt = reader.required<Date>("createdAt");
    value.parts = reader.optional<std::int64_t>("parts");
    value.skippedParts = reader.optional<std::int64_t>("skippedParts");
    value.exportsPending = reader.optional<bool>("exportsPending");
    value.createdAtMilliseconds = reader.optional<std::int64_t>("createdAtMilliseconds");
    value.answersRequest = reader.optional<std::string>("answersRequest");
    value.namesDigest = reader.optional<std::string>("namesDigest");
}

}  // namespace auren
