#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The title-and-summary record of a meeting (<session>/summary.json): the
// session and transcript it was made from, its title, summary, key points and
// action items, the model that wrote it and how. Written whole by the
// summarize command; read through MeetingSummaryStore, which applies
// `problem` to every record it hands out.
struct MeetingSummaryRecord {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    std::string sessionID{};
    std::string transcriptID{};                // the transcript revision that was summarised
    std::string title{};
    std::string summary{};
    std::vector<std::string> points{};         // key points, at most 5
    std::vector<std::string> actions{};        // action items, at most 5
    std::string model{};                       // the model that wrote it
    std::optional<std::string> language{};     // the meeting's main language, the summary's language
    Date createdAt{};                          // written in whole seconds
    std::optional<std::int64_t> parts{};       // the parts the transcript was cut into
    std::optional<std::int64_t> skippedParts{};  // of those, the parts left out
    std::optional<bool> exportsPending{};      // true while the export files lack this summary
    std::optional<std::int64_t> createdAtMilliseconds{};  // createdAt in whole milliseconds, rounded down
    std::optional<std::string> answersRequest{};  // the queued summary request it answers
    std::optional<std::string> namesDigest{};  // of the speaker names the summariser was shown

    // The record a writer makes from these fields: `createdAtMilliseconds`
    // set from `createdAt` (rounded down), `exportsPending` and
    // `answersRequest` absent (the writer sets them afterwards).
    static MeetingSummaryRecord made(MeetingSummaryRecord fields);

    // Nothing when the record is usable at `now`; else the first defect, as
    // a short noun phrase: "the title", "the summary", "the key points or
    // action items", "the parts", "the request it answers", "the parts left
    // out" or "the time it was made". Lengths count user-perceived
    // characters; the title and summary are judged trimmed, list entries
    // are measured untrimmed but must not be blank.
    std::optional<std::string> problem(Date now) const;

    // For logs: the session, transcript, counts and model; never the title,
    // summary or any item.
    std::string description() const;
    // The same items in the same order, for a dump.
    std::vector<std::pair<std::string, std::string>> debugFields() const;

    bool operator==(const MeetingSummaryRecord&) const = default;
};

// Writes the text form (description()), so that a printed record shows no content.
std::ostream& operator<<(std::ostream& out, const MeetingSummaryRecord& value);

void to_json(nlohmann::json& j, const MeetingSummaryRecord& value);
void fromJSON(const JSONReader& reader, MeetingSummaryRecord& value);

}  // namespace auren
