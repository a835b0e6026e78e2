#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren::EchoAnalysis {

std::optional<double> DelayFit::milliseconds(double seconds) const {
    if (!startMilliseconds || !driftMillisecondsPerHour) return std::nullopt;
    return *startMilliseconds + seconds * *driftMillisecondsPerHour / 3600;
}

void to_json(nlohmann::json& j, const DelayFit& value) {
    j = nlohmann::json::object();
    j["windows"] = value.windows;
    j["confidentWindows"] = value.confidentWindows;
    j["agreeingWindows"] = value.agreeingWindows;
    AurenJSON::encodeIfPresent(j, "startMilliseconds", value.startMilliseconds);
    AurenJSON::encodeIfPresent(j, "driftMillisecondsPerHour", value.driftMillisecondsPerHour);
}

void fromJSON(const JSONReader& reader, DelayFit& value) {
    value.windows = reader.required<std::int64_t>("windows");
    value.confidentWindows = reader.required<std::int64_t>("confidentWindows");
    value.agreeingWindows = reader.required<std::int64_t>("agreeingWindows");
    value.startMilliseconds = reader.optional<double>("startMilliseconds");
    value.driftMillisecondsPerHour = reader.optional<double>("driftMillisecondsPerHour");
}

}  // namespace auren::EchoAnalysis
