/*
 * Supplies the format that new readings are made in, compares it with a recorded one, and carries
 * it to and from JSON. One field table serves both directions, so a field added there is written
 * and read alike.
 */
#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

namespace auren {

// The values are matched to the fields by position, so their order must follow the declaration;
// the last two are the part gap and the chapter gap.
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

constexpr auto readingFormatSettingsFields =
    AUREN_JSON_FIELDS(ReadingFormatSettings, fileExtension, sampleRate, bitRate, channels, partGap, chapterGap);

void to_json(nlohmann::json& j, const ReadingFormatSettings& value) {
    JSONFields::encode(j, value, readingFormatSettingsFields);
}

// Decodes into a local value first, so a decode that throws leaves the caller's settings
// unchanged.
void fromJSON(const JSONReader& reader, ReadingFormatSettings& value) {
    ReadingFormatSettings format;
    JSONFields::decode(reader, format, readingFormatSettingsFields);
    value = std::move(format);
}

}  // namespace auren
