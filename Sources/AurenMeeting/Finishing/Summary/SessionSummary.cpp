#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

#include "AurenCore/Base/FileURL.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"

namespace auren {

SessionSummary SessionSummary::naming(SessionSummary row, std::optional<MeetingNameSource> nameSource,
                                      std::optional<std::string> manifestName) {
    row.nameSource = nameSource ? std::move(*nameSource)
                                : (MeetingNaming::isDefaultName(row.name) ? MeetingNameSource::defaultName
                                                                          : MeetingNameSource::user);
    row.manifestName = manifestName ? std::move(*manifestName) : row.name;
    return row;
}

std::optional<std::string> SessionSummary::currentGeneratedTitle() const {
    if (!generatedSummary || !transcriptID || generatedSummary->transcriptID != *transcriptID) return std::nullopt;
    if (generatedSummary->title.empty()) return std::nullopt;
    return generatedSummary->title;
}

std::string SessionSummary::displayTitle() const {
    return MeetingNaming::displayTitle(name, nameSource, currentGeneratedTitle());
}

void to_json(nlohmann::json& j, const SessionSummary& row) {
    using AurenJSON::encodeIfPresent;
    j = nlohmann::json::object();
    j["id"] = row.id;
    j["directory"] = fileURLString(row.directory, true);
    j["name"] = row.name;
    j["createdAt"] = row.createdAt;
    j["source"] = row.source;
    j["origin"] = row.origin;
    j["state"] = row.state;
    j["manifestStatus"] = row.manifestStatus;
    j["savedSeconds"] = row.savedSeconds;
    j["chunkCount"] = row.chunkCount;
    encodeIfPresent(j, "transcriptID", row.transcriptID);
    encodeIfPresent(j, "transcriptProblem", row.transcriptProblem);
    j["transcriptRefused"] = row.transcriptRefused;
    j["speakerState"] = row.speakerState;
    encodeIfPresent(j, "labelMessage", row.labelMessage);
    encodeIfPresent(j, "runID", row.runID);
    encodeIfPresent(j, "labelsReadyAt", row.labelsReadyAt);
    j["hasSpeakerEdits"] = row.hasSpeakerEdits;
    encodeIfPresent(j, "phase", row.phase);
    encodeIfPresent(j, "pid", row.pid);
    j["liveness"] = row.liveness;
    j["bytes"] = row.bytes;
    j["derivedBytes"] = row.derivedBytes;
    j["audioDeleted"] = row.audioDeleted;
    encodeIfPresent(j, "languageWork", row.languageWork);
    j["nameSource"] = row.nameSource;
    j["manifestName"] = row.manifestName;
    encodeIfPresent(j, "metadataProblem", row.metadataProblem);
    encodeIfPresent(j, "exportsProblem", row.exportsProblem);
    encodeIfPresent(j, "jobInProgress", row.jobInProgress);
    encodeIfPresent(j, "summaryProblem", row.summaryProblem);
}

}  // namespace auren
