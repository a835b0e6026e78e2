/*
 * Joins a transcript's standing text and converts the transcript to and from JSON. Reading goes by
 * the field list, while direct writing is spelled out by hand so that it can reserve room first; a
 * new field therefore has to be added in both places.
 */
#include "AurenCore/Transcript/Transcript.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONPartsWriter.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

std::string Transcript::text() const {
    std::string result;
    bool first = true;
    for (const auto& segment : segments) {
        if (segment.removed) continue;
        // Goes by the flag and not by whether the result is empty, since an empty first segment
        // still earns its space: "" and "b" give " b".
        if (!first) result.push_back(' ');
        result += segment.text;
        first = false;
    }
    return result;
}

constexpr auto transcriptFields =
    AUREN_JSON_FIELDS(Transcript, schemaVersion, id, createdAt, source, locale, backend, segments, languages, fixedFrom,
        liveCorrectedFrom, engine);

AUREN_JSON_FIELD_FUNCTIONS(Transcript, transcriptFields)

namespace {

// A little more than the text of a transcript usually takes: its words are
// most of it.
std::size_t transcriptTextEstimate(const Transcript& value, bool pretty) {
    // Bytes for one word or segment with its member names. In compact form, two segments of 50
    // bytes and 10 words each give 1024 + 2 * (220 + 50 + 1300) = 4164.
    const std::size_t perWord = pretty ? 240 : 130;
    const std::size_t perSegment = pretty ? 400 : 220;
    std::size_t bytes = 1024;
    for (const auto& segment : value.segments) {
        bytes += perSegment + segment.text.size() + segment.words.size() * perWord;
    }
    return bytes;
}

}  // namespace

void writeJSON(JSONWriter& writer, const Transcript& value) {
    writer.reserve(transcriptTextEstimate(value, writer.pretty()));
    // Members go out in alphabetical order, as nlohmann::json sorts its keys; another order would
    // give a different text from to_json. Unset optionals are left out.
    writer.beginObject();
    writeMember(writer, "backend", value.backend);
    writeMember(writer, "createdAt", value.createdAt);
    writeMemberIfPresent(writer, "engine", value.engine);
    writeMemberIfPresent(writer, "fixedFrom", value.fixedFrom);
    writeMember(writer, "id", value.id);
    writeMemberIfPresent(writer, "languages", value.languages);
    writeMemberIfPresent(writer, "liveCorrectedFrom", value.liveCorrectedFrom);
    writeMember(writer, "locale", value.locale);
    writeMember(writer, "schemaVersion", value.schemaVersion);
    writeMember(writer, "segments", value.segments);
    writeMember(writer, "source", value.source);
    writer.endObject();
}

// The result points into the transcript, which must outlive it.
JSONLargeList<TranscriptSegment> largeJSONList(Transcript& value) { return {"segments", &value.segments}; }

JSONLargeListView<TranscriptSegment> largeJSONList(const Transcript& value) { return {"segments", &value.segments}; }

}  // namespace auren
