#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

namespace {

constexpr std::array<std::string_view, 5> readingStateNames = {"queued", "rendering", "done", "failed", "stopped"};

Date entryMicroseconds(Date date) {
    return std::chrono::round<std::chrono::microseconds>(date);
}

template <class T>
void entryPutOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

}  // namespace

namespace ReadingDate {

double encoded(Date date) {
    const auto micro = std::chrono::round<std::chrono::microseconds>(date).time_since_epoch().count() -
                       unixSecondsAt2001 * 1'000'000;
    return static_cast<double>(micro) / 1e6;
}

Date decoded(double seconds) {
    const double micro = std::round(seconds * 1e6);
    return Date{std::chrono::microseconds{static_cast<std::int64_t>(micro)} +
                std::chrono::seconds{unixSecondsAt2001}};
}

}  // namespace ReadingDate

ReadingEntry ReadingEntry::make(const UUID& id, Date created, ReadingSource source,
                                std::optional<std::string> requestedVoice, double speed) {
    ReadingEntry entry;
    entry.id = id;
    entry.created = entryMicroseconds(created);
    entry.title = source.label();
    entry.source = std::move(source);
    entry.requestedVoice = std::move(requestedVoice);
    entry.speed = speed;
    return entry;
}

std::optional<std::string> ReadingEntry::outputURL() const {
    if (!output) return std::nullopt;
    return RawFilePath::url(*output);
}

std::optional<ReadingEntry::State> ReadingEntry::stateNamed(std::string_view text) {
    for (std::size_t i = 0; i < readingStateNames.size(); ++i)
        if (readingStateNames[i] == text) return static_cast<State>(i);
    return std::nullopt;
}

std::string_view ReadingEntry::stateName(State state) { return readingStateNames.at(static_cast<std::size_t>(state)); }

void to_json(nlohmann::json& j, ReadingEntry::State value) { j = std::string(ReadingEntry::stateName(value)); }

void fromJSON(const JSONReader& reader, ReadingEntry::State& value) {
    const auto state = ReadingEntry::stateNamed(reader.decode<std::string>());
    if (!state) reader.fail("not a reading state");
    value = *state;
}

void to_json(nlohmann::json& j, const ReadingEntry& value) {
    j = nlohmann::json::object();
    j["id"] = value.id.uuidString();
    j["created"] = ReadingDate::encoded(value.created);
    j["source"] = value.source;
    j["title"] = value.title;
    entryPutOptional(j, "requestedVoice", value.requestedVoice);
    entryPutOptional(j, "voiceIdentifier", value.voiceIdentifier);
    entryPutOptional(j, "voiceName", value.voiceName);
    j["speed"] = value.speed;
    entryPutOptional(j, "output", value.output);
    entryPutOptional(j, "folder", value.folder);
    entryPutOptional(j, "folderIsDefault", value.folderIsDefault);
    entryPutOptional(j, "cache", value.cache);
    j["state"] = value.state;
    entryPutOptional(j, "message", value.message);
    entryPutOptional(j, "part", value.part);
    entryPutOptional(j, "parts", value.parts);
    entryPutOptional(j, "duration", value.duration);
    entryPutOptional(j, "chapters", value.chapters);
    j["resumeOnLaunch"] = value.resumeOnLaunch;
    entryPutOptional(j, "deletePending", value.deletePending);
    entryPutOptional(j, "outputSHA256", value.outputSHA256);
    if (value.outputIdentity) to_json(j["outputIdentity"], *value.outputIdentity);
    entryPutOptional(j, "outputAside", value.outputAside);
}

void fromJSON(const JSONReader& reader, ReadingEntry& value) {
    ReadingEntry entry;
    const JSONReader id = reader.at("id");
    const auto parsed = UUID::parse(id.decode<std::string>());
    if (!parsed) id.fail("not a UUID");
    entry.id = *parsed;
    entry.created = ReadingDate::decoded(reader.required<double>("created"));
    entry.source = reader.required<ReadingSource>("source");
    entry.title = reader.required<std::string>("title");
    entry.requestedVoice = reader.optional<std::string>("requestedVoice");
    entry.voiceIdentifier = reader.optional<std::string>("voiceIdentifier");
    entry.voiceName = reader.optional<std::string>("voiceName");
    entry.speed = reader.required<double>("speed");
    entry.output = reader.optional<std::string>("output");
    entry.folder = reader.optional<std::string>("folder");
    entry.folderIsDefault = reader.optional<bool>("folderIsDefault");
    entry.cache = reader.optional<std::string>("cache");
    entry.state = reader.required<ReadingEntry::State>("state");
    entry.message = reader.optional<std::string>("message");
    entry.part = reader.optional<std::int64_t>("part");
    entry.parts = reader.optional<std::int64_t>("parts");
    entry.duration = reader.optional<double>("duration");
    entry.chapters = reader.optional<std::int64_t>("chapters");
    entry.resumeOnLaunch = reader.required<bool>("resumeOnLaunch");
    entry.deletePending = reader.optional<bool>("deletePending");
    entry.outputSHA256 = reader.optional<std::string>("outputSHA256");
    entry.outputIdentity = reader.optional<ExclusivePublisher::FileIdentity>("outputIdentity");
    entry.outputAside = reader.optional<std::string>("outputAside");
    value = std::move(entry);
}

}  // namespace auren
