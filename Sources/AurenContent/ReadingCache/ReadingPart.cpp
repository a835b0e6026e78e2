/*
 * Gives parts their equality, their JSON form and the pause before them. One field list,
 * readingPartFields, drives both writing and reading, so the two cannot drift apart. Equality
 * names its fields by hand, so a new field has to be added in both places.
 */
#include "AurenContent/ReadingCache/ReadingPart.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

bool partTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return Unicode::canonicallyEqual(*a, *b);
}

}  // namespace

double ReadingPart::silenceBefore(const ReadingFormatSettings& format) const {
    // The first part gets no silence even when it starts a section, so this test has to come
    // first.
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

constexpr auto readingPartFields =
    AUREN_JSON_FIELDS(ReadingPart, index, sourceUTF16Offset, sourceUTF16Length, textSHA256, relativeAudioPath, chapter,
                      startsSection, status, audioSHA256, duration);

void to_json(nlohmann::json& j, const ReadingPart& value) { JSONFields::encode(j, value, readingPartFields); }

void fromJSON(const JSONReader& reader, ReadingPart& value) {
    // Decoding into a fresh part leaves the caller's value untouched when a field throws.
    ReadingPart part;
    JSONFields::decode(reader, part, readingPartFields);
    value = std::move(part);
}

}  // namespace auren
