/*
 * Builds a person's record, words it for logs and lists its fields for JSON. The two log forms
 * report the same four facts, one as a sentence and one as key and value pairs, so a fact added to
 * one belongs in the other too.
 */
#include "AurenCore/People/SpeakerProfile.hpp"

#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {


}  // namespace

// The parameters hide the members of the same name, so the fallback for `lastUsedAt` reads the
// `createdAt` argument, not the member. Strings and samples are taken by value and moved in, which
// spares a second copy of the embeddings.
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

constexpr auto speakerProfileFields =
    AUREN_JSON_FIELDS(SpeakerProfile, id, displayName, createdAt, lastUsedAt, isSelf, embeddingModel,
        recognitionEnabled, samples, provisional);

AUREN_JSON_TREE_FUNCTIONS(SpeakerProfile, speakerProfileFields)

}  // namespace auren
