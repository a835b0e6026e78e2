/*
 * Checks the JSON layer from text to records and back: date format, number ranges, key order, line
 * form, error wording, and open and closed codes. Small records defined here supply the conversion
 * functions that encoding and decoding call. Decoding can read a record straight from the parser's
 * events or from a parsed tree, and two tests run the same texts through both ways and compare the
 * outcomes as text. Anything that changes values or messages on one way must therefore change the
 * other too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/OpenStringCode.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechCapabilities.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace AurenJSONTests {

using nlohmann::json;

using namespace std::chrono;

// Has required members beside an optional number and an optional list, so that absent, null and
// empty can be told apart. The defaulted equality compares whole records after a round trip.
struct Sample {
    std::string name;
    Date createdAt{};
    std::optional<double> level;
    std::optional<std::vector<std::string>> tags;
    std::int32_t count = 0;

    bool operator==(const Sample&) const = default;
};

// Found by argument-dependent lookup, so it must stay in the namespace of Sample. An optional
// without a value leaves its key out instead of writing null.
void to_json(json& j, const Sample& value) {
    j = json::object();
    j["name"] = value.name;
    j["createdAt"] = value.createdAt;
    j["count"] = value.count;
    AurenJSON::encodeIfPresent(j, "level", value.level);
    AurenJSON::encodeIfPresent(j, "tags", value.tags);
}

// Members are read in this order and the first that fails throws, so a text with several faults is
// reported by the earliest of them.
void fromJSON(const JSONReader& reader, Sample& value) {
    value.name = reader.required<std::string>("name");
    value.createdAt = reader.required<Date>("createdAt");
    value.count = reader.required<std::int32_t>("count");
    value.level = reader.optional<double>("level");
    value.tags = reader.optional<std::vector<std::string>>("tags");
}

struct Colour : OpenStringCode<Colour> {
    using OpenStringCode::OpenStringCode;
    // Colour is still incomplete at this point, so the constant can only be declared here and is
    // defined after the class.
    static const Colour red;
};
inline const Colour Colour::red{"red"};

TEST(AurenJSON, DatesAreWholeSecondsInUTC) {
    // The fraction is cut off, not rounded: 9.9 seconds are written as 09.
    const Date date = sys_days{2024y / March / 5} + 14h + 7min + 9s + 900ms;
    EXPECT_EQ(AurenJSON::encode(json(date), false), "\"2024-03-05T14:07:09Z\"");

    // Before 1970 the count of seconds is negative, and cutting has to go towards the past. This
    // moment is -0.5 s; cutting towards zero would give 1970-01-01T00:00:00Z.
    const Date before1970 = sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms;
    EXPECT_EQ(ISO8601::format(before1970), "1969-12-31T23:59:59Z");

    const auto withOffset = ISO8601::parse("2024-03-05T15:07:09+01:00");
    ASSERT_TRUE(withOffset);
    EXPECT_EQ(*withOffset, Date{sys_days{2024y / March / 5} + 14h + 7min + 9s});
    // The sign covers the minutes of the offset as well: 12:37:09 plus 1:30 is 14:07:09 in UTC.
    EXPECT_EQ(ISO8601::parse("2024-03-05T12:37:09-01:30"), Date{sys_days{2024y / March / 5} + 14h + 7min + 9s});

    // Each text misses the accepted form in one way, among them a fraction, a missing zone, a day
    // that does not exist, hour 24, an offset without its colon and a small z.
    for (const char* bad : {"2024-03-05T14:07:09.250Z", "2024-03-05T14:07:09", "2024-03-05 14:07:09Z",
                            "2024-02-30T14:07:09Z", "2024-03-05T24:00:00Z", "2024-03-05T14:07:09+0100", "",
                            "2024-03-05T14:07:09z"}) {
        EXPECT_FALSE(ISO8601::parse(bad)) << bad;
    }
}

TEST(AurenJSON, RecordRoundTripDropsFractionsAndUnknownKeys) {
    Sample sample{"a/b", sys_days{2024y / March / 5} + 12h + 900ms, 0.5, std::vector<std::string>{}, 7};
    const std::string text = AurenJSON::encode(sample, false);
    // Keys come out sorted whatever order to_json sets them in, and the slash is not escaped. The
    // empty list is written because the optional holds a value.
    EXPECT_EQ(text, R"({"count":7,"createdAt":"2024-03-05T12:00:00Z","level":0.5,"name":"a/b","tags":[]})");

    const auto back = AurenJSON::decode<Sample>(text);
    EXPECT_NE(back, sample);  // the fraction of a second is gone
    EXPECT_EQ(back.createdAt, Date{sys_days{2024y / March / 5} + 12h});
    ASSERT_TRUE(back.tags);  // an empty list stays an empty list
    EXPECT_TRUE(back.tags->empty());

    const auto extra =
        AurenJSON::decode<Sample>(R"({"count":1,"createdAt":"2024-03-05T12:00:00Z","name":"x","zzz":true,"level":null})");
    EXPECT_FALSE(extra.level);
    EXPECT_FALSE(extra.tags);  // an absent list stays absent
    // The unknown key and the null are not carried along: encoding again writes only the members
    // that hold a value.
    EXPECT_EQ(AurenJSON::encode(extra, false), R"({"count":1,"createdAt":"2024-03-05T12:00:00Z","name":"x"})");
}

TEST(AurenJSON, LineEndsInExactlyOneLineFeed) {
    // One value contains a line feed of its own. It has to be written as an escape, or a reader
    // that splits its input at line feeds would cut the record in two.
    const json value = {{"b", json::array({1, 2})}, {"a", json::object({{"c", "x\ny"}})}};
    const std::string line = AurenJSON::line(value);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The first line feed found is also the last character, so there is exactly one.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line, "{\"a\":{\"c\":\"x\\ny\"},\"b\":[1,2]}\n");
    EXPECT_NE(AurenJSON::encode(value, true).find("\n  \"a\""), std::string::npos);
}

TEST(AurenJSON, RefusesValuesJSONCannotHold) {
    // JSON has no form for these numbers, and the JSON library would write null in their place, so
    // the value would be lost unnoticed without a check before writing.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Sample sample{"x", {}, bad, std::nullopt, 0};
        EXPECT_THROW(AurenJSON::encode(sample, true), JSONEncodingError);
        EXPECT_THROW(AurenJSON::line(sample), JSONEncodingError);
    }
    // The name is not valid UTF-8, because the byte after \xC3 is no continuation byte.
    Sample notText{"\xC3\x28", {}, std::nullopt, std::nullopt, 0};
    EXPECT_THROW(AurenJSON::encode(notText, false), JSONEncodingError);
}

TEST(AurenJSON, EveryParseFailureIsTheOneDecodingError) {
    // Gives a number inside that many lists: a depth of 2 makes [[1]], which is 2 * 2 + 1 = 5
    // characters long.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + "1" + std::string(depth, ']');
    };
    // The limit itself is still accepted, and one level more is refused further down.
    EXPECT_EQ(AurenJSON::parse(nested(AurenJSON::maximumDepth)).dump().size(), 2 * AurenJSON::maximumDepth + 1);
    // An object counts as a level like a list does, so the lists within it get one level less.
    EXPECT_NO_THROW(AurenJSON::parse("{\"a\":" + nested(AurenJSON::maximumDepth - 1) + "}"));

    struct Row {
        std::string text;
        std::string reason;
    };
    // The texts with 100,000 brackets must end in an error and not exhaust the stack. The last one
    // is never closed, yet it is refused for its depth, as the limit is reached before the text
    // ends.
    const Row rows[] = {
        {"{\"a\":", "The given data was not valid JSON."},
        {"1e999", "The given data was not valid JSON."},
        {"[-1e999]", "The given data was not valid JSON."},
        {"{\"a\": 1} x", "The given data was not valid JSON."},
        {"\"\xC3\x28\"", "The given data was not valid JSON."},
        {nested(AurenJSON::maximumDepth + 1), "The given data is nested too deeply."},
        {"{\"a\":" + nested(AurenJSON::maximumDepth) + "}", "The given data is nested too deeply."},
        {nested(100'000), "The given data is nested too deeply."},
        {std::string(100'000, '['), "The given data is nested too deeply."},
    };
    for (const auto& row : rows) {
        try {
            AurenJSON::parse(row.text);
            ADD_FAILURE() << row.text.substr(0, 40) << " parsed";
        } catch (const JSONDecodingError& error) {
            // The failure concerns the text as a whole, so the error has no path to a member.
            EXPECT_EQ(error.path(), "") << row.text.substr(0, 40);
            EXPECT_EQ(error.reason(), row.reason) << row.text.substr(0, 40);
        } catch (const std::exception& other) {
            ADD_FAILURE() << row.text.substr(0, 40) << " threw " << other.what();
        }
    }
}

TEST(AurenJSON, DecodingErrorsNameTheCodingPath) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A path joins keys and list positions with dots, counting from zero, so the 2 in ["a",2] is
    // tags.1; a fault at the top has no path before its message. A required member that is null is
    // reported as missing. 2147483648 is one more than a 32-bit signed integer holds.
    const Case cases[] = {
        {R"({"createdAt":"2024-03-05T12:00:00Z","count":1})", "name: missing"},
        {R"({"name":null,"createdAt":"2024-03-05T12:00:00Z","count":1})", "name: missing"},
        {R"({"name":"x","createdAt":"2024-03-05T12:00:00.250Z","count":1})",
         "createdAt: expected date string to be ISO8601-formatted"},
        {R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":true})", "count: expected a whole number"},
        {R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":1.5})", "count: expected a whole number"},
        {R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":2147483648})",
         "count: number 2147483648 does not fit the field"},
        {R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":1,"tags":["a",2]})", "tags.1: expected a string"},
        {R"([1])", "expected an object"},
        {R"({"name":)", "The given data was not valid JSON."},
    };
    for (const auto& c : cases) {
        try {
            AurenJSON::decode<Sample>(c.text);
            ADD_FAILURE() << c.text;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
    // Whole numbers written with a fraction part or an exponent still read.
    EXPECT_EQ(AurenJSON::decode<Sample>(R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":3.0})").count, 3);
    EXPECT_EQ(AurenJSON::decode<Sample>(R"({"name":"x","createdAt":"2024-03-05T12:00:00Z","count":-2e3})").count, -2000);
    // The largest unsigned 64-bit number has to be read as an integer: a double would round it to
    // 18446744073709551616, which no longer fits.
    EXPECT_EQ(AurenJSON::decode<std::uint64_t>("18446744073709551615"), 18446744073709551615ull);
    EXPECT_THROW(AurenJSON::decode<std::uint64_t>("-1"), JSONDecodingError);
    // This is 2^63, one above the largest signed value. The next text is above it too, written
    // with an exponent, so the range check also covers numbers that arrive as fractions.
    EXPECT_THROW(AurenJSON::decode<std::int64_t>("9223372036854775808"), JSONDecodingError);
    EXPECT_THROW(AurenJSON::decode<std::int64_t>("9.3e18"), JSONDecodingError);
}

// What decoding a record gives or throws: its encoding, or the error's words.
template <class T>
std::string decodingOutcome(const std::function<T()>& read) {
    // Turns both kinds of result into text, so one comparison covers values and refusals alike.
    // The prefix keeps an error from looking like an encoding, and exceptions of other types pass
    // through and fail the test.
    try {
        return AurenJSON::encode(read(), false);
    } catch (const JSONDecodingError& error) {
        return std::string("refused: ") + error.what();
    }
}

// A record read from the events of its text decodes to what the strict
// reader gives of the parsed tree, and fails with the strict reader's words.
TEST(AurenJSON, RecordsReadFromTheirEventsDecodeAsTheStrictReaderReadsThem) {
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    transcript.locale = "en-US";
    TranscriptSegment segment{.id = "s1", .start = 0.5, .end = 1.5, .text = "ship it"};
    // Offsets and lengths count UTF-16 units within the segment's text: in "ship it" the second
    // word starts at 5 and is 2 long. It leaves its last member empty, so both forms of that
    // optional occur.
    segment.words = {TimedWord{"ship", 0.5, 1, 0, 4, 0.9}, TimedWord{"it", 1, 1.5, 5, 2, std::nullopt}};
    transcript.segments.push_back(segment);
    // The indented form matters, because the cases below search for pieces with a space after the
    // colon, which the compact form does not have.
    const std::string valid = AurenJSON::encode(transcript, true);
    // Replaces the first occurrence only. A piece that is not found fails the test, since the case
    // would otherwise compare the unchanged text and prove nothing.
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The text with a NUL goes on after it, which shows whether either way of reading takes the
    // NUL for the end of the input.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"as written", valid},
        {"a NUL byte after it", valid + std::string(1, '\0') + "}"},
        {"a whole number with a fraction", changed("\"utf16Length\": 4", "\"utf16Length\": 4.0")},
        {"a key given twice", changed("\"id\": \"R1\"", "\"id\": \"R0\", \"id\": \"R1\"")},
        {"a member of the wrong kind", changed("\"start\": 1.0", "\"start\": \"1\"")},
        {"a required member missing", changed("\"locale\": \"en-US\",", "")},
        {"a required member null", changed("\"text\": \"it\"", "\"text\": null")},
        {"an unknown backend", changed("\"speech\"", "\"later\"")},
        {"cut short", valid.substr(0, valid.size() / 2)},
    };
    for (const auto& [name, text] : cases) {
        const std::string events = decodingOutcome<Transcript>([&] { return AurenJSON::decode<Transcript>(text); });
        const std::string tree = decodingOutcome<Transcript>([&] {
            const nlohmann::json document = AurenJSON::parse(text);
            return JSONReader(document).decode<Transcript>();
        });
        // No outcome is written down for a case; what counts is that both ways give the same one,
        // be it a value or a refusal.
        EXPECT_EQ(events, tree) << name;
    }
}

// A record with tables keyed by text, read from its events or its tree.
struct Tally {
    std::map<std::string, std::int32_t> counts;
    // The outer optional says whether the table is there at all, the inner one whether an entry
    // holds text or null; {"x":"y","z":null} has two entries.
    std::optional<std::map<std::string, std::optional<std::string>>> notes;
    std::map<std::string, std::vector<TimedWord>> words;

    bool operator==(const Tally&) const = default;
};

void to_json(json& j, const Tally& value) {
    j = json::object();
    j["counts"] = value.counts;
    if (value.notes) {
        j["notes"] = json::object();
        for (const auto& [key, note] : *value.notes) j["notes"][key] = note ? json(*note) : json(nullptr);
    }
    // Set to an object before the loop, so that an empty table is written as {} and not left out,
    // which would fail as a missing member when read back.
    j["words"] = json::object();
    for (const auto& [key, list] : value.words) j["words"][key] = list;
}

void fromJSON(const JSONReader& reader, Tally& value) {
    value.counts = reader.required<std::map<std::string, std::int32_t>>("counts");
    value.notes = reader.optional<std::map<std::string, std::optional<std::string>>>("notes");
    value.words = reader.required<std::map<std::string, std::vector<TimedWord>>>("words");
}

// Names the members for reading from events. It has to agree with fromJSON above on names, types
// and which members are required, or the two ways of reading drift apart.
void readJSONMembers(JSONMembers& members, Tally& value) {
    members.required("counts", value.counts);
    members.optional("notes", value.notes);
    members.required("words", value.words);
}

// Tables and lists of records read from their events as the strict reader
// reads their trees: the same values, the same refusals word for word; a
// key given twice is left to the tree, where the last one counts.
TEST(AurenJSON, TablesAndListsReadFromTheirEventsAsFromTheirTrees) {
    const std::string word = R"({"end":1.5,"start":1.0,"text":"it","utf16Length":2,"utf16Offset":0})";
    // The checks after the loop pick entries 1 and 3 by position, so new cases belong at the end
    // or those positions must be adjusted.
    const std::vector<std::pair<const char*, std::string>> tallies = {
        {"empty tables", R"({"counts":{},"words":{}})"},
        {"entries of every kind", R"({"counts":{"a":1,"b":-2,"caf\u00e9":3},"notes":{"x":"y","z":null},)"
                                  R"("words":{"mic":[)" + word + "," + word + R"(],"none":[]}})"},
        {"unknown members beside them", R"({"later":{"counts":[1]},"counts":{"a":1},"words":{},"x":null})"},
        {"a key given twice in a table", R"({"counts":{"a":1,"a":2},"words":{}})"},
        {"a key given twice, the last null", R"({"counts":{},"notes":{"a":"b","a":null},"words":{}})"},
        {"a table given twice", R"({"counts":{"a":1},"counts":{"b":2},"words":{}})"},
        {"a null entry where null does not fit", R"({"counts":{"a":null},"words":{}})"},
        {"an entry out of range", R"({"counts":{"a":2147483648},"words":{}})"},
        {"an entry with a fraction", R"({"counts":{"a":1.5},"words":{}})"},
        {"a whole entry with a fraction", R"({"counts":{"a":1.0},"words":{}})"},
        {"an entry of the wrong kind", R"({"counts":{"a":"1"},"words":{}})"},
        {"a table that is a list", R"({"counts":[],"words":{}})"},
        {"a table that is text", R"({"counts":"a","words":{}})"},
        {"a table that is null", R"({"counts":null,"words":{}})"},
        {"an optional table that is null", R"({"counts":{},"notes":null,"words":{}})"},
        {"a list entry that is a table", R"({"counts":{},"words":{"mic":{}}})"},
        {"a word missing its text", R"({"counts":{},"words":{"mic":[{"end":1,"start":0,"utf16Length":0,"utf16Offset":0}]}})"},
    };
    for (const auto& [name, text] : tallies) {
        const std::string events = decodingOutcome<Tally>([&] { return AurenJSON::decode<Tally>(text); });
        const std::string tree = decodingOutcome<Tally>([&] {
            const json document = AurenJSON::parse(text);
            return JSONReader(document).decode<Tally>();
        });
        EXPECT_EQ(events, tree) << name;
    }
    // Equal outcomes alone do not show which way was taken, since decode can fall back to the
    // tree. Asking the event reader directly shows that it read this text itself.
    EXPECT_TRUE(JSONStreamReader::decode<Tally>(tallies[1].second).has_value()) << "read without a tree";
    // Here "a" stands twice in one table, and the event reader gives no value instead of choosing
    // between the two.
    EXPECT_FALSE(JSONStreamReader::decode<Tally>(tallies[3].second).has_value()) << "left to the tree";

    // The same comparison with a list at the top of the text, where no member name leads to the
    // records. Entry 0 is used again after the loop.
    const std::vector<std::pair<const char*, std::string>> lists = {
        {"two words", "[" + word + "," + word + "]"},
        {"no words", "[]"},
        {"null", "null"},
        {"a table", "{}"},
        {"a null word", "[" + word + ",null]"},
        {"a word of the wrong kind", "[" + word + ",1]"},
        {"a list of lists", "[[]]"},
    };
    for (const auto& [name, text] : lists) {
        const std::string events =
            decodingOutcome<std::vector<TimedWord>>([&] { return AurenJSON::decode<std::vector<TimedWord>>(text); });
        const std::string tree = decodingOutcome<std::vector<TimedWord>>([&] {
            const json document = AurenJSON::parse(text);
            return JSONReader(document).decode<std::vector<TimedWord>>();
        });
        EXPECT_EQ(events, tree) << name;
    }
    EXPECT_TRUE(JSONStreamReader::decode<std::vector<TimedWord>>(lists[0].second).has_value()) << "read without a tree";
}

TEST(AurenJSON, OpenCodesKeepUnknownValues) {
    const auto known = AurenJSON::decode<Colour>("\"red\"");
    EXPECT_EQ(known, Colour::red);
    const auto unknown = AurenJSON::decode<Colour>("\"zzz\"");
    EXPECT_EQ(unknown.rawValue, "zzz");
    EXPECT_NE(unknown, Colour::red);
    EXPECT_EQ(AurenJSON::encode(unknown, false), "\"zzz\"");
    // The empty string is kept as a code like any other.
    EXPECT_EQ(AurenJSON::decode<Colour>("\"\"").rawValue, "");
    // Only the set of codes is open, not the kind of value: anything but a string is refused, null
    // included.
    for (const char* bad : {"42", "null", "{}"}) EXPECT_THROW(AurenJSON::decode<Colour>(bad), JSONDecodingError) << bad;
}

TEST(AurenJSON, ClosedEnumsRefuseUnknownValues) {
    EXPECT_EQ(AurenJSON::decode<AudioSource>("\"mic+system\""), AudioSource::microphoneAndSystem);
    // Names are matched with their letter case, so a different case counts as an unknown value.
    EXPECT_THROW(AurenJSON::decode<AudioSource>("\"MIC+SYSTEM\""), JSONDecodingError);
    EXPECT_EQ(AurenJSON::encode(json(AudioSource::microphone), false), "\"mic\"");
    EXPECT_FALSE(fromRawValue<SpeechBackend>("Speech"));
    // Adding a backend makes this count fail, a reminder to look at the places that list them.
    EXPECT_EQ(allCases<SpeechBackend>().size(), 2u);

    const auto capabilities = AurenJSON::decode<SpeechCapabilities>(
        R"({"backend":"dictation","isAvailable":true,"supportedLocales":["en_US"],"installedLocales":[]})");
    EXPECT_EQ(capabilities.backend, SpeechBackend::dictation);
    // One unknown enum value refuses the whole record, even though its other members are in order.
    EXPECT_THROW(AurenJSON::decode<SpeechCapabilities>(
                     R"({"backend":"whisper","isAvailable":true,"supportedLocales":[],"installedLocales":[]})"),
                 JSONDecodingError);
}

TEST(AurenJSON, OneKeyForm) {
    const json data = json::parse(R"({"diarized":{},"other":1})");
    // Only keys from the given list are counted, so "other" beside "diarized" does no harm.
    const auto [name, payload] = JSONReader(data).oneKey({"channel", "diarized", "skipped"});
    EXPECT_EQ(name, "diarized");
    EXPECT_TRUE(payload.value().is_object());
    // Two listed keys and none at all are refused with the same words.
    for (const char* bad : {R"({"channel":{},"diarized":{}})", "{}"}) {
        const json value = json::parse(bad);
        try {
            JSONReader(value).oneKey({"channel", "diarized"});
            ADD_FAILURE() << bad;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // The writing side builds the same shape: one key that names the case, with its payload as the
    // value.
    EXPECT_EQ(AurenJSON::encode(AurenJSON::oneKey("skipped", {{"reason", "x"}}), false), R"({"skipped":{"reason":"x"}})");
}

}  // namespace AurenJSONTests
}  // namespace auren
