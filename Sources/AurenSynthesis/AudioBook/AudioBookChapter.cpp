#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto audioBookChapterFields = AUREN_JSON_FIELDS(AudioBookChapter, title, start);

void to_json(nlohmann::json& j, const AudioBookChapter& value) { JSONFields::encode(j, value, audioBookChapterFields); }

void fromJSON(const JSONReader& reader, AudioBookChapter& value) {
    JSONFields::decode(reader, value, audioBookChapterFields);
}

}  // namespace auren
