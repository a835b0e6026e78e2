/*
 * Covers the Transcript value and its JSON form: how the text is joined, which keys are written,
 * how damaged input is reported and what survives a round trip. Small builders make transcripts in
 * code, and one minimal document serves as the base for the reading tests, which alter a parsed
 * copy of it. Two distinctions run through the tests: an absent field is not an empty one, and a
 * removed segment keeps its former words while adding nothing to the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace TranscriptTests {

using nlohmann::json;

// Sets no words and no optional field, so a test adds just the part it is about.
TranscriptSegment segment(std::string id, std::string text) {
    return TranscriptSegment{.id = std::move(id), .start = 0, .end = 1, .text = std::move(text)};
}

// A removed segment has an empty `text` and keeps the old wording under `removed`. The empty text
// alone does not mark it as removed, as the first row of the joining test shows.
TranscriptSegment removedSegment(std::string id, std::string formerText) {
    auto value = segment(std::move(id), "");
    value.removed = TranscriptRemovedWords{.text = std::move(formerText)};
    return value;
}

// Backend and schema version are left at their defaults, which the tests on new revisions rely on.
// The seconds stand for 2024-03-05T14:07:09Z, the same moment as in the minimal document.
Transcript transcript(std::vector<TranscriptSegment> segments) {
    return Transcript{.id = "T1",
                      .createdAt = dateFromUnixSeconds(1'709'647'629),
                      .source = "/tmp/a.wav",
                      .locale = "en-US",
                      .segments = std::move(segments)};
}

// Keys are in alphabetical order and there is no white space, so the encoder's output can be
// compared with this text byte for byte. Keep both properties when adding a field.
const char* const minimalTranscript =
    R"({"backend":"speech","createdAt":"2024-03-05T14:07:09Z","id":"T1","locale":"en-US","schemaVersion":1,)"
    R"("segments":[{"end":1.0,"id":"S1","start":0.0,"text":"Hi","words":[)"
    R"({"end":1.0,"start":0.0,"text":"Hi","utf16Length":2,"utf16Offset":0}]}],"source":"/tmp/a.wav"})";

// One space goes between segments that are not removed, even empty ones: "a", "" and "b" give "a
// b" with two spaces. A removed segment takes its separator with it, so "Hello" and "world" end up
// one space apart.
TEST(Transcript, TextJoinsTheSegmentsThatAreNotRemoved) {
    struct Case {
        std::vector<TranscriptSegment> segments;
        std::string text;
    };
    const Case cases[] = {
        {{segment("1", "a"), segment("2", ""), segment("3", "b")}, "a  b"},
        {{segment("1", "Hello"), removedSegment("2", "um"), segment("3", "world")}, "Hello world"},
        {{removedSegment("1", "Hello"), segment("2", "world")}, "world"},
        {{removedSegment("1", "a"), removedSegment("2", "b")}, ""},
        {{}, ""},
        {{segment("1", " padded "), segment("2", "x")}, " padded  x"},
    };
    for (const auto& c : cases) EXPECT_EQ(transcript(c.segments).text(), c.text) << c.text;
}

TEST(Transcript, NewRevisionsHaveSchemaVersionOneAndNoOptionalKeys) {
    const auto value = transcript({segment("S1", "Hi")});
    EXPECT_EQ(value.schemaVersion, 1);
    const json encoded = value;
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so this order does not depend on the order in which
    // the fields are written.
    for (const auto& [key, _] : encoded.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"backend", "createdAt", "id", "locale", "schemaVersion", "segments",
                                              "source"}));
    // The words list is written even when it is empty, as it is here; the reader refuses a segment
    // without that key.
    EXPECT_EQ(encoded["segments"][0].size(), 5u);  // end, id, start, text, words
}

TEST(Transcript, OptionalFieldsStayAbsentAndEmptyListsStayEmpty) {
    const auto minimal = AurenJSON::decode<Transcript>(minimalTranscript);
    EXPECT_FALSE(minimal.languages);
    EXPECT_FALSE(minimal.fixedFrom);
    EXPECT_FALSE(minimal.liveCorrectedFrom);
    EXPECT_FALSE(minimal.engine);
    EXPECT_FALSE(minimal.segments[0].fixes);
    EXPECT_FALSE(minimal.segments[0].words[0].confidence);
    // Catches a field that is read but not written back, and equally an absent one that would be
    // written as null or as an empty list.
    EXPECT_EQ(AurenJSON::encode(minimal, false), minimalTranscript);

    // An empty list says something other than no list, so both have to be written and read back as
    // present.
    auto withEmpty = minimal;
    withEmpty.segments[0].fixes = std::vector<TranscriptWordFix>{};
    withEmpty.languages = std::vector<std::string>{};
    const auto text = AurenJSON::encode(withEmpty, false);
    EXPECT_NE(text.find(R"("fixes":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("languages":[])"), std::string::npos);
    const auto back = AurenJSON::decode<Transcript>(text);
    EXPECT_EQ(back, withEmpty);
    ASSERT_TRUE(back.segments[0].fixes);
    EXPECT_TRUE(back.segments[0].fixes->empty());

    // A null reads like a missing key.
    auto document = json::parse(minimalTranscript);
    // `engine` is a top-level field and `confidence` lies two lists deep, so both levels are shown
    // to take null as absent.
    document["engine"] = nullptr;
    document["segments"][0]["words"][0]["confidence"] = nullptr;
    const auto withNulls = JSONReader(document).decode<Transcript>();
    EXPECT_FALSE(withNulls.engine);
    EXPECT_FALSE(withNulls.segments[0].words[0].confidence);
}

// The message starts with the path to the value, with list indexes as plain numbers, as in
// "segments.0.words.0.start". Types are not converted: "1" is no whole number and "0" no number. A
// date with fractions of a second is refused as well.
TEST(Transcript, ReadingFailsOnDamageWithThePathOfTheValue) {
    struct Case {
        const char* pointer;  // where to change the minimal revision
        json replacement;     // discarded value: remove the key
        const char* message;
    };
    // Marks a key to be taken out. Null would not do, because it is a value a document can really
    // contain.
    const json remove = json::value_t::discarded;
    // In the last row `words` is present but empty so that reading gets as far as `fixed`. That
    // object lacks its own words too, yet the error names `text`, so the text is read first.
    const Case cases[] = {
        {"/backend", "whisper", R"(backend: cannot initialize from invalid string value "whisper")"},
        {"/backend", remove, "backend: missing"},
        {"/segments", remove, "segments: missing"},
        {"/createdAt", "2024-03-05T14:07:09.250Z", "createdAt: expected date string to be ISO8601-formatted"},
        {"/schemaVersion", "1", "schemaVersion: expected a whole number"},
        {"/segments/0/words", remove, "segments.0.words: missing"},
        {"/segments/0/words/0/utf16Offset", 1.5, "segments.0.words.0.utf16Offset: expected a whole number"},
        {"/segments/0/words/0/start", "0", "segments.0.words.0.start: expected a number"},
        {"/segments/0/fixes", json::array({{{"first", 0}, {"end", 1}, {"heard", "x"}}}),
         "segments.0.fixes.0.kind: missing"},
        {"/segments/0/removed", json::object({{"text", "x"}}), "segments.0.removed.words: missing"},
        {"/segments/0/removed", json::object({{"text", "x"}, {"words", json::array()}, {"fixed", {{"text", 3}}}}),
         "segments.0.removed.fixed.text: expected a string"},
    };
    for (const auto& c : cases) {
        // Parsed anew for each row, so that one row's damage does not carry over into the next.
        auto document = json::parse(minimalTranscript);
        const json::json_pointer pointer(c.pointer);
        if (c.replacement.is_discarded()) {
            // A key is erased from the object that holds it, so the pointer is split into its
            // parent and its last part.
            document[pointer.parent_pointer()].erase(pointer.back());
        } else {
            document[pointer] = c.replacement;
        }
        try {
            JSONReader(document).decode<Transcript>();
            ADD_FAILURE() << c.pointer;
        } catch (const JSONDecodingError& error) {
            // The full message is compared, so neither the path nor the wording can change
            // unnoticed.
            EXPECT_STREQ(error.what(), c.message) << c.pointer;
        }
    }
    // Shows that the backend is judged by its value: "dictation" is accepted by the same reader
    // that refuses "whisper".
    auto dictation = json::parse(minimalTranscript);
    dictation["backend"] = "dictation";
    EXPECT_EQ(JSONReader(dictation).decode<Transcript>().backend, SpeechBackend::dictation);
}

TEST(Transcript, RemovedSegmentsAndFixesRoundTrip) {
    // "Hi 👋 there": the emoji takes two UTF-16 units, so "there" starts at 6.
    const std::vector<TimedWord> words = {
        {.text = "Hi", .start = 0, .end = 0.5, .utf16Offset = 0, .utf16Length = 2, .confidence = 0.5},
        {.text = "there", .start = 0.75, .end = 1.25, .utf16Offset = 6, .utf16Length = 5},
    };
    // The former text starts out empty here and is replaced as a whole below with words, fixes and
    // a nested fixed version, so the round trip covers each level of a removed segment.
    auto value = transcript({removedSegment("S1", "")});
    value.segments[0].track = "system";
    value.segments[0].removed = TranscriptRemovedWords{
        .text = "Hi \xF0\x9F\x91\x8B there",
        .words = words,
        .fixes = std::vector<TranscriptWordFix>{{.first = 0, .end = 1, .heard = "hey", .kind = TranscriptWordFixKind{"fromTheFuture"}}},
        .fixed = TranscriptSegmentWords{.text = "Hi", .words = {words[0]}},
    };
    value.fixedFrom = "T0";
    const auto back = AurenJSON::decode<Transcript>(AurenJSON::encode(value, true));
    EXPECT_EQ(back, value);
    EXPECT_EQ(back.segments[0].removed->words[1].utf16Offset, 6);
    // A kind this code does not know keeps its raw text instead of failing or turning into a known
    // kind, so writing the transcript again does not lose it.
    EXPECT_EQ(back.segments[0].removed->fixes->at(0).kind.rawValue, "fromTheFuture");
    EXPECT_NE(back.segments[0].removed->fixes->at(0).kind, TranscriptWordFixKind::correction);
    // The only segment is removed, so the text is empty although the former words are still
    // stored.
    EXPECT_EQ(back.text(), "");
}

// `deleted` and `heardWords` have three states in effect: absent, or present with a value. A false
// that was set is written, so encoding must test for presence and not for truth.
TEST(Transcript, FixFlagsAreWrittenOnlyWhenPresent) {
    TranscriptWordFix fix{.first = 2, .end = 4, .heard = "a b", .kind = TranscriptWordFixKind::liveCorrection};
    EXPECT_EQ(AurenJSON::encode(fix, false), R"({"end":4,"first":2,"heard":"a b","kind":"liveCorrection"})");
    fix.deleted = false;
    fix.heardWords = 2;
    EXPECT_EQ(AurenJSON::encode(fix, false),
              R"({"deleted":false,"end":4,"first":2,"heard":"a b","heardWords":2,"kind":"liveCorrection"})");
    // Presence has to survive as well: had the false come back as absent, the two fixes would not
    // be equal.
    EXPECT_EQ(AurenJSON::decode<TranscriptWordFix>(AurenJSON::encode(fix, false)), fix);
    // Unsound stretches read: the word edits judge them, not the reader.
    EXPECT_NO_THROW(AurenJSON::decode<TranscriptWordFix>(R"({"end":3,"first":3,"heard":"","kind":"term"})"));
}

TEST(Transcript, NonFiniteTimesCannotBeWritten) {
    auto value = transcript({segment("S1", "Hi")});
    // The bad number sits in a word inside a segment, so a check of the segment's own times would
    // miss it. nlohmann::json writes NaN as null, which would read back as a missing value, so the
    // encoder has to refuse it first.
    value.segments[0].words.push_back(
        {.text = "Hi", .start = 0, .end = std::nan(""), .utf16Offset = 0, .utf16Length = 2});
    EXPECT_THROW(AurenJSON::encode(value, true), JSONEncodingError);
}

}  // namespace TranscriptTests
}  // namespace auren
