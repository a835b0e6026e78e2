// The sentence a tool command a review ran left in its output files.

#include "AurenMeeting/Workspace/Review/Speakers/ReviewCommandMessage.hpp"

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {

namespace {

// A non-empty string under `key` of the object.
std::optional<std::string> relabelMessageField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    std::string text = found->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> ReviewCommandMessage::read(const std::filesystem::path& output,
                                                      const std::filesystem::path& errors,
                                                      const SystemEnv& env) {
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::readIfPresent(output, limit, env);
    } catch (...) {
        // A file too large, a link or one that cannot be read counts as none.
    }
    if (bytes) {
        const std::optional<nlohmann::json> document = AurenJSON::orNothing([&] { return AurenJSON::parse(*bytes); });
        if (document && document->is_object()) {
            if (auto message = relabelMessageField(*document, "message")) return message;
            if (auto summary = relabelMessageField(*document, "summary")) return summary;
        }
    }
    return ProcessSpawner::lastLine(errors);
}

}  // namespace auren
