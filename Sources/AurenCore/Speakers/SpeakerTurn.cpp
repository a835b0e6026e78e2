#include "AurenCore/Speakers/SpeakerTurn.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerTurn& value) {
    j = json::object();
    j["id"] = value.id;
    j["track"] = value.track;
    j["start"] = value.start;
    j["end"] = value.end;
    AurenJSON::encodeIfPresent(j, "speakerID", value.speakerID);
    AurenJSON::encodeIfPresent(j, "clusterID", value.clusterID);
    j["spans"] = value.spans;
    j["overlap"] = value.overlap;
    j["otherClusters"] = value.otherClusters;
    j["assignmentScore"] = value.assignmentScore;
    j["timing"] = value.timing;
}

void fromJSON(const JSONReader& reader, SpeakerTurn& value) {
    value.id = reader.required<std::string>("id");
    value.track = reader.required<std::string>("track");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.speakerID = reader.optional<std::string>("speakerID");
    value.clusterID = reader.optional<std::string>("clusterID");
    value.spans = reader.required<std::vector<WordSpan>>("spans");
    value.overlap = reader.required<bool>("overlap");
    value.otherClusters = reader.required<std::vector<std::string>>("otherClusters");
    value.assignmentScore = reader.required<double>("assignmentScore");
    value.timing = reader.required<WordTimingQuality>("timing");
}

void readJSONMembers(JSONMembers& members, SpeakerTurn& value) {
    members.required("id", value.id);
    members.required("track", value.track);
    members.required("start", value.start);
    members.required("end", value.end);
    members.optional("speakerID", value.speakerID);
    members.optional("clusterID", value.clusterID);
    members.required("spans", value.spans);
    members.required("overlap", value.overlap);
    members.required("otherClusters", value.otherClusters);
    members.required("assignmentScore", value.assignmentScore);
    members.required("timing", value.timing);
}

}  // namespace auren
