/*
 * Fills in, titles and writes out one row of the meeting list. naming completes a row's name
 * fields, and displayTitle later relies on the name source set there to choose between the name
 * and a generated title. The JSON form is driven by one field table, which to_json hands to the
 * shared encoder.
 */
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

#include "AurenCore/Base/FileURL.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"

namespace auren {

SessionSummary SessionSummary::naming(SessionSummary row, std::optional<MeetingNameSource> nameSource,
                                      std::optional<std::string> manifestName) {
    // A given source wins even over a default-looking name; the name itself is judged only when no
    // source came with it.
    row.nameSource = nameSource ? std::move(*nameSource)
                                : (MeetingNaming::isDefaultName(row.name) ? MeetingNameSource::defaultName
                                                                          : MeetingNameSource::user);
    row.manifestName = manifestName ? std::move(*manifestName) : row.name;
    return row;
}

std::optional<std::string> SessionSummary::currentGeneratedTitle() const {
    // A record made for transcript "A" gives no title once the row's transcript is "B", nor when
    // the row has no transcript.
    if (!generatedSummary || !transcriptID || generatedSummary->transcriptID != *transcriptID) return std::nullopt;
    if (generatedSummary->title.empty()) return std::nullopt;
    return generatedSummary->title;
}

std::string SessionSummary::displayTitle() const {
    return MeetingNaming::displayTitle(name, nameSource, currentGeneratedTitle());
}

// The folder as its file URL; the generated summary is never written.
constexpr auto sessionSummaryFields = std::tuple_cat(
    std::tuple{JSONFields::coded("directory", &SessionSummary::directory, [](const std::filesystem::path& directory) {
        return nlohmann::json(fileURLString(directory, true));
    })},
    AUREN_JSON_FIELDS(SessionSummary, id, name, createdAt, source, origin, state, manifestStatus, savedSeconds,
                      chunkCount, transcriptID, transcriptProblem, transcriptRefused, speakerState, labelMessage, runID,
                      labelsReadyAt, hasSpeakerEdits, phase, pid, liveness, bytes, derivedBytes, audioDeleted,
                      languageWork, nameSource, manifestName, metadataProblem, exportsProblem, jobInProgress,
                      summaryProblem));

// A new member of the row stays out of the JSON until the table above lists it.
void to_json(nlohmann::json& j, const SessionSummary& row) { JSONFields::encode(j, row, sessionSummaryFields); }

}  // namespace auren
