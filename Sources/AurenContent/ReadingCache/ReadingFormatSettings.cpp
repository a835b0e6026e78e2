#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren {

ReadingFormatSettings ReadingFormatSettings::current() {
    return ReadingFormatSettings{std::string(ReadingAudioFormat::fileExtension),
                                 ReadingAudioFormat::sampleRate,
                                 ReadingAudioFormat::bitRate,
                                 ReadingAudioFormat::channels,
                                 0.5,
                                 1.0};
}

bool operator==(const ReadingFormatSettings& a, const ReadingFormatSettings& b) {
    return Unicode::canonicallyEqual(a.fileExtension, b.fileExtension) && a.sampleRate == b.sampleRate &&
           a.bitRate == b.bitRate && a.channels == b.channels && a.partGap == b.partGap && a.chapterGap == b.chapterGap;
}

void to_json(nlohmann::json& j, const ReadingFormatSettings& value) {
    j = nlohmann::json::object();
    j["fileExtension"] = value.fileExtension;
    j["sampleRate"] = value.sampleRate;
    j["bitRate"] = value.bitRate;
    j["channels"] = value.channels;
    j["partGap"] = value.partGap;
    j["chapterGap"] = value.chapterGap;
}

void fromJSON(const JSONReader& reader, ReadingFormatSettings& value) {
    ReadingFormatSettings format;
    format.fileExtension = reader.required<std::string>("fileExtension");
    format.sampleRate = reader.required<double>("sampleRate");
    format.bitRate = reader.required<std::int64_t>("bitRate");
    format.channels = reader.required<std::int64_t>("channels");
    format.partGap = reader.required<double>("partGap");
    format.chapterGap = reader.required<double>("chapterGap");
    value = std::move(format);
}

}  // namespace auren
