#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void to_json(nlohmann::json& j, const AudioBookChapter& value) {
    j = nlohmann::json::object();
    j["title"] = value.title;
    j["start"] = value.start;
}

void fromJSON(const JSONReader& reader, AudioBookChapter& value) {
    value.title = reader.required<std::string>("title");
    value.start = reader.required<double>("start");
}

}  // namespace auren
