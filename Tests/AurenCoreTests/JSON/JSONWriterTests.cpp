/*
 * Compares the JSON text that the streaming writer produces for transcripts with the text obtained
 * by first building an nlohmann json tree and encoding that. Helper functions build transcripts
 * that between them cover text, numbers, optional fields, fixes and removed words; the tests then
 * pass each one down both routes, pretty and compact, and expect equal strings. One test pins the
 * output to a literal, so a change that altered both routes alike would still be noticed. The
 * remaining tests cover failures: data that cannot be written must give the same error message by
 * both routes, and calls made on the writer in a wrong order must throw std::logic_error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace JSONWriterTests {

using nlohmann::json;

// The text the tree gives: what every transcript was written as before the
// writer, and what it must go on being written as.
std::string writerTreeText(const Transcript& value, bool pretty) { return AurenJSON::encode(json(value), pretty); }

// Leaving out the confidence keeps the optional unset, which is a different case from a confidence
// of 0.0; the callers use both.
TimedWord writerTestWord(std::string text, double start, double end, std::int64_t offset,
                         std::optional<double> confidence = std::nullopt) {
    // Read before the text is moved into the word, because a moved-from string has no dependable
    // size. It is a count of bytes, which for ASCII text equals the UTF-16 length: "Hi" gives 2.
    const auto length = static_cast<std::int64_t>(text.size());
    return TimedWord{std::move(text), start, end, offset, length, confidence};
}

// Sets only the fields these tests need and leaves the rest at their defaults, so the optional
// fields start unset. The literal in PrettyTextOfARevision depends on these values and on the
// default backend and schema version; changing any of them means changing that text too.
Transcript writerTestTranscript(std::vector<TranscriptSegment> segments) {
    Transcript transcript;
    transcript.id = "T1";
    transcript.createdAt = dateFromUnixSeconds(1709647629);
    transcript.source = "/home/user/a b/meeting.wav";
    transcript.locale = "en-US";
    transcript.segments = std::move(segments);
    return transcript;
}

// The name appears only in failure messages, where it tells which transcript of a loop went wrong.
struct WriterCase {
    const char* name;
    Transcript transcript;
};

// Text and numbers of every form.
std::vector<WriterCase> writerTextCases() {
    std::vector<WriterCase> cases;
    cases.push_back({"no segments", writerTestTranscript({})});
    cases.push_back({"a segment without words",
                     writerTestTranscript({TranscriptSegment{.id = "S1", .start = 0, .end = 0, .text = ""}})});

    TranscriptSegment plain{.id = "S1", .start = 0.25, .end = 1.5, .text = "Hello world"};
    plain.words = {writerTestWord("Hello", 0.25, 0.75, 0, 0.93), writerTestWord("world", 0.8, 1.5, 6)};
    cases.push_back({"plain words", writerTestTranscript({plain})});

    // Characters of one, two, three and four UTF-8 bytes. The emoji's offset of 11 counts UTF-16
    // units: "Café" is 4, a space 1, "naïve" 5 and a space 1.
    TranscriptSegment unicode{.id = "S-é", .start = 1, .end = 2, .text = "Café naïve 👍 日本語 ✓"};
    unicode.words = {writerTestWord("Café", 1, 1.2, 0, 1.0), writerTestWord("👍", 1.3, 1.4, 11, 0.0)};
    unicode.language = "fr-FR";
    cases.push_back({"accents, an emoji and CJK text", writerTestTranscript({unicode})});

    // The NUL is appended as a string of its own, since a NUL inside the literal would end the
    // text there when std::string is built from it. The space after each hexadecimal escape ends
    // the escape, so the next letter cannot be taken for another digit.
    TranscriptSegment escapes{.id = "S\"1\"", .start = 0, .end = 1,
                              .text = std::string("quote \" backslash \\ slash / tab \t line \n return \r "
                                                  "feed \f back \b bell \x07 unit \x1f nul ") +
                                      std::string(1, '\0') + " del \x7f end"};
    escapes.track = "a/b\\c";
    escapes.speakerID = "\x01";
    cases.push_back({"escapes and control characters", writerTestTranscript({escapes})});

    // Extremes of both number types: negative zero, the smallest subnormal and the largest double,
    // both ends of int64, and 0.30000000000000004, which needs 17 significant digits to be told
    // from 0.3. Writing is not expected to check meaning: word "d" ends before it starts, and
    // confidences lie outside 0 to 1.
    TranscriptSegment numbers{.id = "S1", .start = -0.0, .end = 1e21, .text = "n"};
    numbers.words = {
        writerTestWord("a", 0.1, 0.30000000000000004, std::numeric_limits<std::int64_t>::max(), 1e-7),
        writerTestWord("b", 5e-324, std::numeric_limits<double>::max(), std::numeric_limits<std::int64_t>::min(),
                       123456789.125),
        writerTestWord("c", -1.5, 1e15, -1, 1e16),
        writerTestWord("d", 100, 1e-5, 0, -0.0001),
    };
    cases.push_back({"numbers of every form", writerTestTranscript({numbers})});
    return cases;
}

// Fixes, removed words and every optional field.
std::vector<WriterCase> writerFieldCases() {
    std::vector<WriterCase> cases;
    TranscriptSegment fixed{.id = "S2", .start = 3, .end = 4, .text = "the new build"};
    fixed.words = {writerTestWord("the", 3, 3.2, 0), writerTestWord("new", 3.2, 3.5, 4),
                   writerTestWord("build", 3.5, 4, 8)};
    // The first two numbers of a fix are a half-open range of word indexes: 1 to 2 is "new", heard
    // as "knew", and 0 to 0 covers no word. Over the three fixes, each of the two trailing
    // optionals is both set and unset, and the last one is both true and false. The second kind is
    // built from a free string, so kinds without a named constant must be written too.
    fixed.fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{1, 2, "knew", TranscriptWordFixKind::correction, 1, std::nullopt},
        TranscriptWordFix{2, 3, "bild", TranscriptWordFixKind{"fromANewerVersion"}, std::nullopt, true},
        TranscriptWordFix{0, 0, "", TranscriptWordFixKind::reviewEdit, std::nullopt, false},
    };
    // A list that is present but empty must stay distinct from an unset one: it is written as
    // "fixes": [], while an unset list writes no key.
    TranscriptSegment emptyFixes{.id = "S3", .start = 4, .end = 5, .text = "x"};
    emptyFixes.fixes = std::vector<TranscriptWordFix>{};
    TranscriptSegment removed{.id = "S4", .start = 5, .end = 6, .text = ""};
    removed.track = "system";
    removed.speakerID = "speaker-2";
    // The deepest nesting a transcript has here: the removed words hold words and fixes of their
    // own, and a further fixed version with its own words and an empty list of fixes.
    removed.removed = TranscriptRemovedWords{
        .text = "gone words",
        .words = {writerTestWord("gone", 5, 5.5, 0, 0.5), writerTestWord("words", 5.5, 6, 5)},
        .fixes = std::vector<TranscriptWordFix>{TranscriptWordFix{0, 1, "gun", TranscriptWordFixKind::term,
                                                                  std::nullopt, std::nullopt}},
        .fixed = TranscriptSegmentWords{.text = "gone word", .words = {writerTestWord("word", 5.5, 6, 5)},
                                        .fixes = std::vector<TranscriptWordFix>{}},
    };
    // The counterpart of the segment above: removed words are present, but their text and words
    // are empty and their optional members unset.
    TranscriptSegment removedBare{.id = "S5", .start = 6, .end = 7, .text = ""};
    removedBare.removed = TranscriptRemovedWords{.text = "", .words = {}};
    auto everything = writerTestTranscript({fixed, emptyFixes, removed, removedBare});
    everything.schemaVersion = 7;
    everything.backend = SpeechBackend::dictation;
    // One millisecond short of the next second, so a writer that rounded where the tree cuts off,
    // or the reverse, would give a different text. The fraction is lost in writing, which is why
    // the round trip below compares texts and not transcripts.
    everything.createdAt = dateFromUnixSeconds(0) + std::chrono::milliseconds(999);
    everything.languages = std::vector<std::string>{"en-US", "fr-FR"};
    everything.fixedFrom = "T0";
    everything.liveCorrectedFrom = "T-1";
    everything.engine = "whisper.cpp";
    cases.push_back({"every optional field, fixes and removed words", everything});

    // The languages are set to an empty list here, whereas the "no segments" case leaves them
    // unset.
    auto emptyLists = writerTestTranscript({});
    emptyLists.languages = std::vector<std::string>{};
    emptyLists.id = "";
    emptyLists.source = "";
    cases.push_back({"empty lists and strings", emptyLists});
    return cases;
}

TEST(JSONWriter, TranscriptsAreWrittenAsTheirTreeIs) {
    auto cases = writerTextCases();
    // The returned vector lives until the loop ends, so its elements can be moved out instead of
    // copied.
    for (auto& c : writerFieldCases()) cases.push_back(std::move(c));
    for (const auto& c : cases) {
        for (const bool pretty : {true, false}) {
            EXPECT_EQ(AurenJSON::encode(c.transcript, pretty), writerTreeText(c.transcript, pretty))
                << c.name << (pretty ? ", pretty" : ", compact");
        }
        EXPECT_EQ(AurenJSON::line(c.transcript), AurenJSON::line(json(c.transcript))) << c.name;
        // Read back and written again, the text is the same (dates keep whole seconds only).
        const std::string text = AurenJSON::encode(c.transcript, true);
        EXPECT_EQ(AurenJSON::encode(AurenJSON::decode<Transcript>(text), true), text) << c.name;
    }
}

// Transcripts written after other text, and one whose words are far longer
// than a transcript's usual words, so that its text outgrows the room the
// writer makes for it beforehand.
TEST(JSONWriter, TranscriptsAfterOtherTextAndBeyondTheirExpectedSizeAreWrittenAsTheirTreeIs) {
    // Encoding all the transcripts as one array makes every one after the first start behind text
    // already written, and one nesting level deeper than when written alone.
    std::vector<Transcript> all;
    for (auto& c : writerTextCases()) all.push_back(std::move(c.transcript));
    for (auto& c : writerFieldCases()) all.push_back(std::move(c.transcript));
    TranscriptSegment longWords{.id = "S1", .start = 0, .end = 2};
    for (int i = 0; i < 40; ++i) {
        // Each word is 500 equal letters plus a line break and a quote, 502 bytes in all, so word
        // 2 is made of "c" and has offset 1004. The last two characters need escapes, which makes
        // the written word longer than the word itself.
        longWords.words.push_back(writerTestWord(std::string(500, static_cast<char>('a' + i % 26)) + "\n\"", i, i + 1,
                                                 i * 502, 0.5));
    }
    longWords.text = std::string(25'000, 'x');
    all.push_back(writerTestTranscript({longWords}));
    for (const bool pretty : {true, false}) {
        EXPECT_EQ(AurenJSON::encode(all, pretty), AurenJSON::encode(json(all), pretty))
            << (pretty ? "pretty" : "compact");
        // The last transcript is the oversized one; written alone, it has to outgrow its room
        // without any text before it.
        EXPECT_EQ(AurenJSON::encode(all.back(), pretty), writerTreeText(all.back(), pretty))
            << (pretty ? "pretty" : "compact");
    }
}

TEST(JSONWriter, PrettyTextOfARevision) {
    TranscriptSegment segment{.id = "S1", .start = 0, .end = 1.5, .text = "Hi \"there\""};
    segment.words = {writerTestWord("Hi", 0, 0.5, 0, 0.9)};
    segment.fixes = std::vector<TranscriptWordFix>{};
    // Keys stand in ascending order at every level, and unset optionals such as the language,
    // track and speaker leave no key at all. Doubles with whole values keep a fraction ("start":
    // 0.0), whereas integers do not, and slashes are not escaped. In the raw string the
    // backslashes before the inner quotes are part of the expected text.
    const std::string expected = R"({
  "backend": "speech",
  "createdAt": "2024-03-05T14:07:09Z",
  "id": "T1",
  "locale": "en-US",
  "schemaVersion": 1,
  "segments": [
    {
      "end": 1.5,
      "fixes": [],
      "id": "S1",
      "start": 0.0,
      "text": "Hi \"there\"",
      "words": [
        {
          "confidence": 0.9,
          "end": 0.5,
          "start": 0.0,
          "text": "Hi",
          "utf16Length": 2,
          "utf16Offset": 0
        }
      ]
    }
  ],
  "source": "/home/user/a b/meeting.wav"
})";
    EXPECT_EQ(AurenJSON::encode(writerTestTranscript({segment}), true), expected);
}

// Each damage is first encoded through the tree to learn the message, and the writer must then
// fail with that very message.
TEST(JSONWriter, RefusesWhatTheTreeRefusesWithTheSameMessage) {
    struct Damage {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*apply)(Transcript&);
    };
    // The text damages break UTF-8 in different ways: a lead byte with nothing after it, an
    // encoded surrogate, a two-byte form of a one-byte character, a byte that never occurs in
    // UTF-8, and a continuation byte standing alone. The number damages use NaN and both
    // infinities, for which JSON has no notation.
    const Damage damages[] = {
        {"a start that is not a number", [](Transcript& t) { t.segments[0].start = std::nan(""); }},
        {"an infinite word end",
         [](Transcript& t) { t.segments[0].words[0].end = std::numeric_limits<double>::infinity(); }},
        {"a negative infinite confidence",
         [](Transcript& t) { t.segments[0].words[0].confidence = -std::numeric_limits<double>::infinity(); }},
        {"a removed word's start", [](Transcript& t) {
             t.segments[0].removed = TranscriptRemovedWords{.text = "x", .words = {writerTestWord("x", 0, 0, 0)}};
             t.segments[0].removed->words[0].start = std::nan("");
         }},
        {"a segment text that is not UTF-8", [](Transcript& t) { t.segments[0].text = "caf\xC3"; }},
        {"a surrogate in a word", [](Transcript& t) { t.segments[0].words[0].text = "\xED\xA0\x80"; }},
        {"an overlong slash in the source", [](Transcript& t) { t.source = "\xC0\xAF"; }},
        {"a language that is not UTF-8", [](Transcript& t) { t.languages = std::vector<std::string>{"en", "\xFF"}; }},
        {"a fix's heard text", [](Transcript& t) {
             t.segments[0].fixes = std::vector<TranscriptWordFix>{
                 TranscriptWordFix{0, 1, "\x80", TranscriptWordFixKind::term, std::nullopt, std::nullopt}};
         }},
        // Both kinds of damage: the first in key order decides the message.
        {"a bad number (end) before bad text (id)", [](Transcript& t) {
             t.segments[0].end = std::nan("");
             t.segments[0].id = "\xFE";
         }},
        {"bad text (id) before a bad number (start)", [](Transcript& t) {
             t.segments[0].start = std::nan("");
             t.segments[0].id = "\xFE";
         }},
    };
    for (const auto& damage : damages) {
        // Built anew for each damage so that none carries over to the next. The damages index the
        // first segment and its first word without checking, so both must exist.
        TranscriptSegment segment{.id = "S1", .start = 0, .end = 1, .text = "x"};
        segment.words = {writerTestWord("x", 0, 1, 0, 0.5)};
        auto transcript = writerTestTranscript({segment});
        damage.apply(transcript);
        std::string treeMessage;
        try {
            (void)writerTreeText(transcript, true);
            ADD_FAILURE() << damage.name << ": the tree wrote it";
        } catch (const JSONEncodingError& error) {
            // Copied into a string because the text behind what() ends with the exception.
            treeMessage = error.what();
        }
        // The message was taken from the pretty tree text, so the compact form must give the same
        // one: it may not depend on the layout.
        for (const bool pretty : {true, false}) {
            try {
                (void)AurenJSON::encode(transcript, pretty);
                ADD_FAILURE() << damage.name << ": written";
            } catch (const JSONEncodingError& error) {
                EXPECT_EQ(error.what(), treeMessage) << damage.name;
            }
        }
        EXPECT_THROW((void)AurenJSON::line(transcript), JSONEncodingError) << damage.name;
    }
}

TEST(JSONWriter, ValuesOfEveryBasicTypeAreWrittenAsTheirTreeIs) {
    const std::vector<std::string> strings{"a", "", "é\n/"};
    // One nanosecond short of the next second.
    const Date date = dateFromUnixSeconds(1709647629) + std::chrono::nanoseconds(999'999'999);
    EXPECT_EQ(AurenJSON::encode(strings, true), AurenJSON::encode(json(strings), true));
    // An empty list stays on one line even in pretty form.
    EXPECT_EQ(AurenJSON::encode(std::vector<std::string>{}, true), "[]");
    EXPECT_EQ(AurenJSON::encode(date, false), AurenJSON::encode(json(date), false));
    EXPECT_EQ(AurenJSON::encode(SpeechBackend::dictation, false), "\"dictation\"");
    EXPECT_EQ(AurenJSON::encode(TranscriptWordFixKind{"x/y"}, false), "\"x/y\"");
    EXPECT_EQ(AurenJSON::encode(std::vector<double>{0, -0.0, 2.5, 1e100}, false),
              AurenJSON::encode(json(std::vector<double>{0, -0.0, 2.5, 1e100}), false));
    // The largest unsigned 64-bit value does not fit a signed one; passed on as int64 it would
    // come out as -1.
    EXPECT_EQ(AurenJSON::encode(std::vector<std::uint64_t>{0, 18446744073709551615ull}, false),
              "[0,18446744073709551615]");
    // The elements of std::vector<bool> are proxy objects and not real bools, yet they must be
    // written as true and false.
    EXPECT_EQ(AurenJSON::encode(std::vector<bool>{true, false}, true), "[\n  true,\n  false\n]");
    EXPECT_EQ(AurenJSON::line(std::vector<int>{1, -2}), "[1,-2]\n");
    // Keys that need escapes, between plain ones, pretty and compact.
    const std::vector<std::string> keys{"", std::string("\x01", 1), "a\"b", "b", "line\nbreak", "tab\tend\\", "\xC3\xA9"};
    json tree = json::object();
    for (std::size_t i = 0; i < keys.size(); ++i) tree[keys[i]] = static_cast<int>(i);
    for (const bool pretty : {true, false}) {
        JSONWriter writer(pretty);
        writer.beginObject();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            writer.key(keys[i]);
            writer.integer(static_cast<std::int64_t>(i));
        }
        writer.endObject();
        EXPECT_EQ(writer.take(), AurenJSON::encode(tree, pretty)) << pretty;
    }
}

// Keys within one object must strictly ascend, each must be followed by exactly one value, and
// every close must match the innermost open container.
TEST(JSONWriter, RefusesKeysOutOfOrderAndUnbalancedNesting) {
    struct Misuse {
        const char* name;
        void (*apply)(JSONWriter&);
    };
    // Each sequence breaks one rule only. The order cases write a value between their keys, so
    // that the order alone is refused, and "two keys in a row" uses ascending keys, so that only
    // the missing value is. "heard" sorts before "heardWords" because a prefix comes before the
    // longer key.
    const Misuse misuses[] = {
        {"keys out of order", [](JSONWriter& w) { w.beginObject(); w.key("start"); w.integer(1); w.key("end"); }},
        {"a key written twice", [](JSONWriter& w) { w.beginObject(); w.key("id"); w.integer(1); w.key("id"); }},
        {"a prefix after its longer key",
         [](JSONWriter& w) { w.beginObject(); w.key("heardWords"); w.integer(1); w.key("heard"); }},
        {"a value without a key", [](JSONWriter& w) { w.beginObject(); w.integer(1); }},
        {"a key in an array", [](JSONWriter& w) { w.beginArray(); w.key("a"); }},
        {"a key at the top", [](JSONWriter& w) { w.key("a"); }},
        {"two keys in a row", [](JSONWriter& w) { w.beginObject(); w.key("a"); w.key("b"); }},
        {"an object closed as an array", [](JSONWriter& w) { w.beginObject(); w.endArray(); }},
        {"an array closed as an object", [](JSONWriter& w) { w.beginArray(); w.endObject(); }},
        {"an object closed after its key", [](JSONWriter& w) { w.beginObject(); w.key("a"); w.endObject(); }},
        {"a close with nothing open", [](JSONWriter& w) { w.endArray(); }},
        {"text taken while an object is open", [](JSONWriter& w) { w.beginObject(); (void)w.take(); }},
    };
    for (const auto& misuse : misuses) {
        // A new writer for each misuse, as the previous one is left in the middle of its text.
        JSONWriter writer(true);
        EXPECT_THROW(misuse.apply(writer), std::logic_error) << misuse.name;
    }
    // Keys in order in each object, whatever the order of the objects around them.
    JSONWriter writer(false);
    writer.beginObject();
    writer.key("b");
    writer.beginObject();
    writer.key("z");
    writer.integer(1);
    writer.endObject();
    // "c" follows "b" in the outer object although "z" was written in between, so the last key has
    // to be remembered for each open object and restored when an inner one closes.
    writer.key("c");
    writer.beginArray();
    writer.beginObject();
    writer.key("a");
    writer.integer(2);
    writer.endObject();
    writer.beginObject();
    // The same key as in the object before it is allowed, since a new object starts without a
    // previous key.
    writer.key("a");
    writer.integer(3);
    writer.endObject();
    writer.endArray();
    writer.endObject();
    EXPECT_EQ(writer.take(), R"({"b":{"z":1},"c":[{"a":2},{"a":3}]})");
}

}  // namespace JSONWriterTests
}  // namespace auren
