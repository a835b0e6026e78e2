#include "AurenContent/ReadingCache/ReadingPart.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

bool partTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return Unicode::canonicallyEqual(*a, *b);
}

template <class T>
void partPutOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

}  // namespace

double ReadingPart::silenceBefore(const ReadingFormatSettings& format) const {
    if (index == 0) return 0;
    return startsSection ? format.chapterGap : format.partGap;
}

bool operator==(const ReadingPart& a, const ReadingPart& b) {
    return a.index == b.index && a.sourceUTF16Offset == b.sourceUTF16Offset &&
           a.sourceUTF16Length == b.sourceUTF16Length && Unicode::canonicallyEqual(a.textSHA256, b.textSHA256) &&
           Unicode::canonicallyEqual(a.relativeAudioPath, b.relativeAudioPath) && partTextEqual(a.chapter, b.chapter) &&
           a.startsSection == b.startsSection && Unicode::canonicallyEqual(a.status, b.status) &&
           partTextEqual(a.audioSHA256, b.audioSHA256) && a.duration == b.duration;
}

void to_json(nlohmann::json& j, const ReadingPart& value) {
    j = nlohmann::json::object();
    j["index"] = value.index;
    j["sourceUTF16Offset"] = value.sourceUTF16Offset;
    j["sourceUTF16Length"] = value.sourceUTF16Length;
    j["textSHA256"] = value.textSHA256;
    j["relativeAudioPath"] = value.relativeAudioPath;
    partPutOptional(j, "chapter", value.chapter);
    j["startsSection"] = value.startsSection;
    j["status"] = value.status;
    partPutOptional(j, "audioSHA256", value.audioSHA256);
    partPutOptional(j, "duration", value.duration);
}

void fromJSON(const JSONReader& reader, ReadingPart& value) {
    ReadingPart part;
    part.index = reader.required<std::int64_t>("index");
    part.sourceUTF16Offset = reader.required<std::int64_t>("sourceUTF16Offset");
    part.sourceUTF16Length = reader.required<std::int64_t>("sourceUTF16Length");
    part.textSHA256 = reader.required<std::string>("textSHA256");
    part.relativeAudioPath = reader.required<std::string>("relativeAudioPath");
    part.chapter = reader.optional<std::string>("chapter");
    part.startsSection = reader.required<bool>("startsSection");
    part.status = reader.required<std::string>("status");
    part.audioSHA256 = reader.optional<std::string>("audioSHA256");
    part.duration = reader.optional<double>("duration");
    value = std::move(part);
}

}  // namespace auren
