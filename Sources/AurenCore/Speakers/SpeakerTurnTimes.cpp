#include "AurenCore/Speakers/SpeakerTurnTimes.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const SpeakerTurnTimes& value) {
    j = json::object();
    j["turnID"] = value.turnID;
    j["spans"] = value.spans;
    j["start"] = value.start;
    j["end"] = value.end;
    j["timing"] = value.timing;
}

void fromJSON(const JSONReader& reader, SpeakerTurnTimes& value) {
    value.turnID = reader.required<std::string>("turnID");
    value.spans = reader.required<std::vector<WordSpan>>("spans");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.timing = reader.required<WordTimingQuality>("timing");
}

}  // namespace auren
