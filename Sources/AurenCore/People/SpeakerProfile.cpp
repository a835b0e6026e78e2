#include "AurenCore/People/SpeakerProfile.hpp"

#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

namespace {


}  // namespace

SpeakerProfile::SpeakerProfile(std::string id, std::string displayName, Date createdAt,
                               std::optional<Date> lastUsedAt, bool isSelf,
                               std::optional<EmbeddingModelID> embeddingModel, bool recognitionEnabled,
                               std::vector<VoiceprintSample> samples, std::optional<bool> provisional)
    : id(std::move(id)),
      displayName(std::move(displayName)),
      createdAt(createdAt),
      lastUsedAt(lastUsedAt.value_or(createdAt)),
      isSelf(isSelf),
      embeddingModel(std::move(embeddingModel)),
      recognitionEnabled(recognitionEnabled),
      samples(std::move(samples)),
      provisional(provisional) {}

std::string SpeakerProfile::description() const {
    return "SpeakerProfile(id: " + id + ", isSelf: " + boolText(isSelf) + ", samples: " + std::to_string(samples.size()) +
           ", recognitionEnabled: " + boolText(recognitionEnabled) + ")";
}

std::vector<std::pair<std::string, std::string>> SpeakerProfile::debugFields() const {
    return {{"id", id},
            {"isSelf", boolText(isSelf)},
            {"samples", std::to_string(samples.size())},
            {"recognitionEnabled", boolText(recognitionEnabled)}};
}

void to_json(json& j, const SpeakerProfile& value) {
    j = json::object();
    j["id"] = value.id;
    j["displayName"] = value.displayName;
    j["createdAt"] = value.createdAt;
    j["lastUsedAt"] = value.lastUsedAt;
    j["isSelf"] = value.isSelf;
    AurenJSON::encodeIfPresent(j, "embeddingModel", value.embeddingModel);
    j["recognitionEnabled"] = value.recognitionEnabled;
    j["samples"] = value.samples;
    AurenJSON::encodeIfPresent(j, "provisional", value.provisional);
}

void fromJSON(const JSONReader& reader, SpeakerProfile& value) {
    value.id = reader.required<std::string>("id");
    value.displayName = reader.required<std::string>("displayName");
    value.createdAt = reader.required<Date>("createdAt");
    value.lastUsedAt = reader.required<Date>("lastUsedAt");
    value.isSelf = reader.required<bool>("isSelf");
    value.embeddingModel = reader.optional<EmbeddingModelID>("embeddingModel");
    value.recognitionEnabled = reader.required<bool>("recognitionEnabled");
    value.samples = reader.required<std::vector<VoiceprintSample>>("samples");
    value.provisional = reader.optional<bool>("provisional");
}

}  // namespace auren
