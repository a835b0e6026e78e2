/*
 * Checks that a transcript's JSON text, cut inside its segments array and read in several parts,
 * gives the same record as the text read whole, or no record at all. The tests build a predictable
 * transcript, encode it, and then alter the encoded text by plain replacement, so that each case
 * differs from good text in a known place. The strict reader over the parsed tree is the
 * reference, the whole-text event reading is held to it, and the reading in parts is held to both.
 * Outcomes are mostly compared as strings, so a value and a refusal go through the same equality.
 * The remaining checks cover where the cuts fall and how the text's size and the core count decide
 * the number of parts.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONArrayParts.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace JSONArrayPartsTests {

// A transcript of `segments` segments of three timed words each; every
// third segment has a fix and every fourth a speaker.
Transcript transcriptOf(int segments) {
    Transcript transcript;
    transcript.id = "5E0F7A52-3C1B-4D0A-9C55-0A8D2B1E6F10";
    transcript.createdAt = dateFromUnixSeconds(1'750'000'000);
    transcript.locale = "en-US";
    transcript.source = "/home/user/Meetings/audio";
    transcript.languages = std::vector<std::string>{"en-US"};
    // The clock runs on from one segment to the next. Three words of 0.25 make 0.75 a segment, so
    // segment 11 starts at 11 * 0.75 = 8.25, a number the tests search for in the encoded text.
    // Quarters are exact in binary, so the sums gather no rounding error.
    double at = 0;
    for (int s = 0; s < segments; ++s) {
        TranscriptSegment segment;
        segment.id = "seg-" + std::to_string(s);
        segment.track = "mic";
        segment.start = at;
        for (const char* text : {"so", "the", "plan"}) {
            TimedWord word;
            word.text = text;
            word.start = at;
            at += 0.25;
            word.end = at;
            word.utf16Offset = static_cast<std::int64_t>(segment.text.size());
            word.utf16Length = static_cast<std::int64_t>(word.text.size());
            // Only even segments carry a confidence, so the text holds words both with and without
            // this optional member.
            if (s % 2 == 0) word.confidence = 0.75;
            if (!segment.text.empty()) segment.text += " ";
            segment.text += word.text;
            segment.words.push_back(word);
        }
        segment.end = at;
        if (s % 4 == 1) segment.speakerID = "speaker-1";
        if (s % 3 == 0) {
            segment.fixes = std::vector<TranscriptWordFix>{
                TranscriptWordFix{1, 2, "the", TranscriptWordFixKind::correction, std::nullopt, std::nullopt}};
        }
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

// `text` with its first (or last) `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to, bool last = false) {
    // The last occurrence matters when the same text stands in several elements and the change has
    // to land in the final one.
    const std::size_t at = last ? text.rfind(from) : text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records a failure but lets the function go on, so this guard is still needed:
    // std::string::replace throws when given npos as its position.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The value or the refusal of the strict reader over the parsed tree,
// as text: what every reading of the text must give.
std::string strictReading(const std::string& text) {
    try {
        // Encoding the decoded record again gives one compact text for each value, so two readings
        // can be compared without looking at the layout of their input.
        return AurenJSON::encode(JSONReader(AurenJSON::parse(text)).decode<Transcript>(), false);
    } catch (const JSONDecodingError& error) {
        // An encoded record begins with a brace, so this prefix keeps a refusal from ever
        // equalling a value.
        return std::string("refused: ") + error.what();
    }
}

// The same as the one-thread reading gives it: the text read whole from its
// events, or what it declines by the strict reader.
std::string oneThreadReading(const std::string& text) {
    // An empty optional means the event reading declined the text, not that the text is wrong; the
    // strict reader then settles whether there is a value or a refusal, and with which message.
    if (const std::optional<Transcript> whole = JSONStreamReader::decodeWhole<Transcript>(text))
        return AurenJSON::encode(*whole, false);
    return strictReading(text);
}

// The outcome of the general decode entry point, in the same form as the two readings above so
// that it can be compared with them directly.
std::string decodedReading(const std::string& text) {
    try {
        return AurenJSON::encode(AurenJSON::decode<Transcript>(text), false);
    } catch (const JSONDecodingError& error) {
        return std::string("refused: ") + error.what();
    }
}

// `text` with every `from` replaced by `to`.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. One caller replaces the "end" key by a longer
    // text that itself finishes with that key, so searching again from the same place would find
    // it for ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Balanced arrays one inside the other: a depth of 3 gives [[[]]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Whether a text is read in parts, or left to the one-thread reading.
enum class InParts { read, left, either };

// One altered text and what reading it in parts must do: give a record, give nothing, or either.
// The last is for texts where the outcome depends on where a cut happens to fall.
struct SplitCase {
    const char* name;
    std::string text;
    InParts inParts;
};

// Each text read in 2 to 7 parts gives what the one-thread reading gives
// whenever it gives anything, and gives something exactly for the texts
// that are laid out to be cut and that the one-thread reading reads.
TEST(JSONArrayParts, ReadingInPartsGivesTheOneThreadReadingOrNothing) {
    // Twelve segments, so the ids run from seg-0 to seg-11 and the last element can be found by
    // its id.
    const Transcript meeting = transcriptOf(12);
    const std::string pretty = AurenJSON::encode(meeting, true);
    // Both anchors include the comma after the id, so further members can be added straight behind
    // them and the text stays well formed.
    const std::string firstElement = "\"id\": \"seg-0\",";
    const std::string lastElement = "\"id\": \"seg-11\",";
    // Both the last segment and its first word start at 8.25. Whichever of them comes last in the
    // text, the number turned into a string lies in the last element.
    const std::string lastStart = replaced(pretty, "\"start\": 8.25,\n", "\"start\": \"8.25\",\n", true);
    // The strings imitate the layout around a cut. A line feed inside a JSON string is written as
    // an escape, so the encoded text never holds a real line break within them.
    Transcript tricky = meeting;
    tricky.segments[4].text = "a], [{\"b\": \"c\\\"}, {\n    {";
    tricky.segments[9].words[0].text = "}\n  ]";
    tricky.source = "x]\n  ]}";

    // Most faults sit in the last element or behind the array, where the parts before them read
    // well and the whole must still be given up. For the depth cases, the record, the array and
    // the element already use three levels: maximumDepth - 3 further brackets just reach the
    // limit, and maximumDepth - 2 go one past it.
    const std::vector<SplitCase> cases = {
        {"as the archive writes it", pretty, InParts::read},
        {"strings holding brackets, commas, quotes and escaped line feeds", AurenJSON::encode(tricky, true), InParts::read},
        {"a nested object and unknown members inside elements",
         replaced(replaced(pretty, firstElement, firstElement + " \"extra\": {\"a\": [{\"b\": {}}, 1], \"c\": \"}\"},"),
                  lastElement, lastElement + "\n      \"more\": [\n    {}\n  ],"),
         InParts::read},
        {"an element nested as deep as a record may be",
         replaced(pretty, lastElement, lastElement + " \"deep\": " + nested(AurenJSON::maximumDepth - 3) + ","), InParts::read},
        {"an element nested one level too deep",
         replaced(pretty, lastElement, lastElement + " \"deep\": " + nested(AurenJSON::maximumDepth - 2) + ","), InParts::left},
        {"a key given twice inside an element", replaced(pretty, lastElement, lastElement + " \"id\": \"again\","),
         InParts::left},
        {"a key given twice inside the first element", replaced(pretty, firstElement, firstElement + firstElement),
         InParts::left},
        {"the wrong type in the last element", lastStart, InParts::left},
        {"a syntax error in the last element", replaced(pretty, "\"id\": \"seg-11\"", "\"id\": \"seg-11\" \"x\""),
         InParts::left},
        {"an element missing a required member", replaced(pretty, "\"id\": \"seg-11\",", ""), InParts::left},
        {"a comma after the last element", replaced(pretty, "}\n  ],", "},\n  ],"), InParts::left},
        {"an empty element between two", replaced(pretty, "},\n    {", "},\n    ,\n    {"), InParts::left},
        {"the array closed early", replaced(pretty, "},\n    {", "}\n  ],\n  [\n    {"), InParts::left},
        {"the segments given twice", replaced(pretty, "\n  \"source\"", "\n  \"segments\": [],\n  \"source\""), InParts::left},
        {"an array member after the segments",
         replaced(pretty, "\n  \"source\"", "\n  \"source2\": [\n    {}\n  ],\n  \"source\""), InParts::left},
        {"a record member after the segments that is wrong", replaced(pretty, "\"source\": \"/home", "\"source\": 7, \"x\": \"/home"),
         InParts::left},
        {"a byte-order mark", "\xEF\xBB\xBF" + pretty, InParts::left},
        {"the segments' name escaped", replaced(pretty, "\"segments\"", "\"segm\\u0065nts\""), InParts::left},
        {"a key escaped before the segments", replaced(pretty, "\"locale\"", "\"loc\\u0061le\""), InParts::left},
        {"compact text", AurenJSON::encode(meeting, false), InParts::left},
        {"text that is not UTF-8 in the last element", replaced(pretty, "\"seg-11\"", "\"seg-\xC3\x28\""), InParts::left},
        {"a NUL byte after the record", pretty + std::string(1, '\0'), InParts::left},
        {"text after the record", pretty + " {}", InParts::left},
        {"the record cut short", pretty.substr(0, pretty.size() - 3), InParts::left},
        {"no segments", AurenJSON::encode(transcriptOf(0), true), InParts::left},
        {"elements holding an array laid out as theirs, which a cut may fall in",
         replacedAll(pretty, "\"end\": ", "\"more\": [\n    {},\n    {}\n  ], \"end\": "), InParts::either},
    };
    for (const SplitCase& test : cases) {
        // The whole reading does not depend on the number of parts, so one result serves all four
        // counts.
        const std::optional<Transcript> whole = JSONStreamReader::decodeWhole<Transcript>(test.text);
        // Seven parts cannot share twelve elements equally, so parts of unequal length are tried
        // as well.
        for (const std::size_t parts : {2, 3, 4, 7}) {
            SCOPED_TRACE(std::string(test.name) + ", " + std::to_string(parts) + " parts");
            const std::optional<Transcript> inParts = JSONStreamReader::decodeInParts<Transcript>(test.text, parts);
            if (test.inParts != InParts::either) EXPECT_EQ(inParts.has_value(), test.inParts == InParts::read);
            // This also holds for the texts marked either: a record from the parts is accepted
            // only if the whole reading gives an equal one. The assertion comes first because the
            // next line dereferences the optional.
            if (inParts) {
                ASSERT_TRUE(whole.has_value());
                EXPECT_EQ(*inParts, *whole);
            }
        }
        // The parts were compared only with the whole reading so far. Comparing that one with the
        // strict reader rules out a mistake the two event readings might share.
        if (test.inParts == InParts::read) {
            ASSERT_TRUE(whole.has_value()) << test.name;
            EXPECT_EQ(AurenJSON::encode(*whole, false), strictReading(test.text)) << test.name;
        }
    }
}

// The cuts of the archive's layout: the array's brackets, and a comma
// between two elements for each cut, each about an even share in.
TEST(JSONArrayParts, CutsFallBetweenElementsOfTheArray) {
    const std::string pretty = AurenJSON::encode(transcriptOf(40), true);
    const auto places = JSONArrayParts::find(pretty, "segments", 4);
    ASSERT_TRUE(places.has_value());
    EXPECT_EQ(pretty[places->open], '[');
    EXPECT_EQ(pretty[places->close], ']');
    // The bracket found is followed by a comma and an indented line, since the record has a
    // further member after its segments.
    EXPECT_EQ(pretty.substr(places->close + 1, 3), ",\n ");
    ASSERT_EQ(places->count(), 4U);
    // A cut is the position of the comma itself. The eight characters from one before it are the
    // closing brace, the comma, the line feed, four spaces and the next opening brace.
    for (const std::size_t cut : places->cuts) EXPECT_EQ(pretty.substr(cut - 1, 8), "},\n    {");
    // The hollow text is the record with its array emptied. The length close - open + 1 takes in
    // both brackets, which are then put back as an empty pair.
    EXPECT_EQ(places->hollow(pretty), replaced(pretty, pretty.substr(places->open, places->close - places->open + 1),
                                               "[]"));
    // Each call from here on changes one argument of the successful call above, so its refusal
    // comes from that change alone.
    EXPECT_FALSE(JSONArrayParts::find(pretty, "segments", 1).has_value()) << "one part is no cut";
    EXPECT_FALSE(JSONArrayParts::find(pretty, "languages", 4).has_value()) << "an array of strings";
    EXPECT_FALSE(JSONArrayParts::find(pretty, "locale", 4).has_value()) << "not an array";
    EXPECT_FALSE(JSONArrayParts::find(pretty, "missing", 4).has_value());
    EXPECT_FALSE(JSONArrayParts::find("[" + pretty + "]", "segments", 4).has_value()) << "not an object";
}

// Texts just below the threshold and above it, right and wrong, read to the
// value or the refusal the one-thread reading gives; the parts used for a
// size and a machine.
TEST(JSONArrayParts, LongTranscriptsDecodeAsTheStrictReaderReadsThem) {
    // The sizes are taken from the reader's own constants, so the table below follows them when
    // they are tuned.
    const std::size_t threshold = JSONStreamReader::partsThreshold;
    const std::size_t part = JSONStreamReader::bytesPerPart;
    struct PartsCase {
        std::size_t size;
        std::size_t cores;
        std::size_t parts;
    };
    // The size decides first: below the threshold there is one part, and from there on one for
    // each full share, so seven and a half shares give 7. The cores then limit the number, so 2
    // cores give 2 parts, and maximumParts limits it on large machines. Zero cores, which
    // std::thread::hardware_concurrency may report when it cannot tell, count as one.
    for (const PartsCase& test : std::vector<PartsCase>{{threshold - 1, 8, 1},
                                                        {threshold, 16, threshold / part},
                                                        {part * 7 + part / 2, 16, 7},
                                                        {threshold * 8, 8, 8},
                                                        {threshold * 8, 2, 2},
                                                        {threshold * 8, 1, 1},
                                                        {threshold * 8, 0, 1},
                                                        {threshold * 100, 64, JSONStreamReader::maximumParts}}) {
        EXPECT_EQ(JSONStreamReader::partsFor(test.size, test.cores), test.parts) << test.size << " " << test.cores;
    }

    // One transcript a little shorter than the threshold, its source then
    // made longer to bring the text one byte short of it, and to it.
    const std::size_t perSegment = AurenJSON::encode(transcriptOf(100), true).size() / 100;
    // Aims at nine tenths of the threshold. If the threshold held 1000 average segments, this
    // would give 1000 * 9 / 10 = 900 and leave the rest to be filled by padding.
    const int segments = static_cast<int>(threshold / perSegment * 9 / 10);
    const std::string shorter = AurenJSON::encode(transcriptOf(segments), true);
    // The padding lengths below are unsigned subtractions from the threshold; a longer text would
    // make them wrap round to huge numbers.
    ASSERT_LT(shorter.size(), threshold);
    const std::string source = "\"source\": \"";
    // The padding goes into the text after encoding, so each slash adds exactly one byte and the
    // size can be met to the byte.
    const std::string below = replaced(shorter, source, source + std::string(threshold - 1 - shorter.size(), '/'));
    const std::string above = replaced(shorter, source, source + std::string(threshold - shorter.size(), '/'));
    ASSERT_EQ(below.size(), threshold - 1);
    ASSERT_EQ(above.size(), threshold);
    // Room enough for each fault below to keep the text above the threshold.
    const std::string roomy = replaced(shorter, source, source + std::string(threshold + 64 - shorter.size(), '/'));
    // Without the comma that follows it, so that replacing the id leaves the comma in place and
    // the fault is only the one intended.
    const std::string lastID = "\"id\": \"seg-" + std::to_string(segments - 1) + "\"";
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"just below", below},
        {"just above", above},
        {"a wrong type in the last element", replaced(roomy, lastID, "\"id\": 7")},
        {"a syntax error in the last element", replaced(roomy, lastID, lastID + " 7")},
    };
    for (const auto& [name, text] : texts) {
        if (text != below) EXPECT_GE(text.size(), threshold) << name;
        // For the faulty texts this compares the messages too: an error in the last element must
        // be reported just as the one-thread reading reports it.
        EXPECT_EQ(decodedReading(text), oneThreadReading(text)) << name;
    }
    // Equal outcomes alone do not show that a text can be cut at all, so the text at the threshold
    // is also read in parts directly.
    EXPECT_TRUE(JSONStreamReader::decodeInParts<Transcript>(above, 4).has_value());
}

}  // namespace JSONArrayPartsTests
}  // namespace auren
