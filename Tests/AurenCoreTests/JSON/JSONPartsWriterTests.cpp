/*
 * Checks that a record encoded in several parts gives the same text, or fails with the same error,
 * as when a single writer encodes it. Generated transcripts and small shelves go through
 * encodeWhole for the expected result and through encodeInParts for the one under test, and
 * outcome turns text or exception into a string so that both compare alike. The later tests take
 * up what the splitting rests on: estimatedBytes supplies a size, partsFor turns it into a number
 * of parts, and writers started inside an array make pieces that join up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/JSON/JSONPartsWriter.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace JSONPartsWriterTests {

// A shelf of items, its list the last member (a transcript's is not).
struct ShelfItem {
    std::string title;
    double weight = 0;
};

void writeJSON(JSONWriter& writer, const ShelfItem& value) {
    writer.beginObject();
    writeMember(writer, "title", value.title);
    writeMember(writer, "weight", value.weight);
    writer.endObject();
}

struct Shelf {
    std::string name;
    std::vector<ShelfItem> things;
};

void writeJSON(JSONWriter& writer, const Shelf& value) {
    writer.beginObject();
    writeMember(writer, "name", value.name);
    writeMember(writer, "things", value.things);
    writer.endObject();
}

JSONLargeListView<ShelfItem> largeJSONList(const Shelf& value) { return {"things", &value.things}; }

// The same shelf, its list written element by element rather than as a
// list: nothing marks where the list lies.
struct HandWrittenShelf {
    Shelf shelf;
};

// Items go straight to writeJSON, so writeMember is never handed the vector. The keys and their
// order must stay those of the Shelf overload, as the two texts are compared.
void writeJSON(JSONWriter& writer, const HandWrittenShelf& value) {
    writer.beginObject();
    writeMember(writer, "name", value.shelf.name);
    writer.key("things");
    writer.beginArray();
    for (const ShelfItem& item : value.shelf.things) writeJSON(writer, item);
    writer.endArray();
    writer.endObject();
}

// Offers a large list even though the writer above does not show where it lies. That lets
// encodeInParts take this type, and the second test then expects the same text as for a plain
// Shelf.
JSONLargeListView<ShelfItem> largeJSONList(const HandWrittenShelf& value) {
    return {"things", &value.shelf.things};
}

static_assert(JSONLargeListWritable<Transcript>);
static_assert(JSONLargeListWritable<Shelf>);
static_assert(!JSONLargeListWritable<ShelfItem>);

// A transcript of `segments` segments with escapes, quotes, line feeds,
// non-ASCII text and the bytes "[]" and "\"segments\": []" in its strings,
// and an empty list of languages before its segments.
Transcript transcriptOf(int segments) {
    Transcript transcript;
    transcript.id = "id with \"segments\": [] inside";
    transcript.createdAt = dateFromUnixSeconds(1'750'000'000);
    transcript.locale = "fr-FR";
    transcript.source = "/home/user/Réunions/[]\taudio";
    transcript.languages = std::vector<std::string>{};
    transcript.engine = "[]";
    // Time runs on by 0.37 a word across segments: segment 0 spans 0 to 0.74 and segment 1 starts
    // there. Equal counts give equal transcripts.
    double at = 0;
    static const char* texts[] = {"café", "say \"hi\"", "two\nlines", "tab\there", "back\\slash", "👍 []", "\x01"};
    for (int s = 0; s < segments; ++s) {
        TranscriptSegment segment;
        segment.id = "seg-" + std::to_string(s);
        segment.start = at;
        if (s % 2 == 1) segment.speakerID = "speaker-" + std::to_string(s % 3);
        for (int w = 0; w < 2; ++w) {
            TimedWord word;
            // The 7 is the length of texts and must change with it. The index wraps, so segment 6
            // takes the control byte \x01 and then "café".
            word.text = texts[(s + w) % 7];
            word.start = at;
            at += 0.37;
            word.end = at;
            word.utf16Length = static_cast<std::int64_t>(word.text.size());
            if (w == 0) word.confidence = 0.5 + 0.01 * (s % 50);
            segment.text += (w ? " " : "") + word.text;
            segment.words.push_back(word);
        }
        segment.end = at;
        if (s % 5 == 0) {
            segment.fixes = std::vector<TranscriptWordFix>{
                TranscriptWordFix{0, 1, "the", TranscriptWordFixKind::correction, std::nullopt, std::nullopt}};
        }
        transcript.segments.push_back(std::move(segment));
    }
    return transcript;
}

Transcript changed(int segments, const std::function<void(Transcript&)>& change) {
    Transcript transcript = transcriptOf(segments);
    change(transcript);
    return transcript;
}

// 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it; 0x28 is a
// plain "(", so the text is malformed.
const std::string notUTF8 = "bad \xC3\x28 byte";
const double notFinite = std::numeric_limits<double>::quiet_NaN();

// The text, or the type and message of what was thrown.
template <class Encode>
std::string outcome(Encode encode) {
    // The prefixes keep a text from ever equalling an error of the same wording. JSONEncodingError
    // is caught first so that its type shows in the result; the second handler takes other
    // standard exceptions.
    try {
        return "text: " + encode();
    } catch (const JSONEncodingError& error) {
        return std::string("JSONEncodingError: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

TEST(JSONPartsWriter, WritesTheSameTextOrErrorAsOneWriterInEveryNumberOfParts) {
    struct Case {
        const char* name;
        Transcript transcript;
    };
    // The lambdas below read this without capturing it, which C++ allows because it is a const int
    // set from a constant. A value known only at run time would not compile there.
    const int many = 40;
    const std::vector<Case> cases = {
        {"no segments", transcriptOf(0)},
        {"one segment", transcriptOf(1)},
        {"a few segments", transcriptOf(3)},
        {"many segments", transcriptOf(many)},
        {"no languages or engine", changed(many, [](Transcript& t) {
             t.languages.reset();
             t.engine.reset();
         })},
        {"invalid UTF-8 in the last segment", changed(many, [](Transcript& t) { t.segments.back().text = notUTF8; })},
        {"invalid UTF-8 in a word near the end",
         changed(many, [](Transcript& t) { t.segments[many - 2].words[1].text = notUTF8; })},
        {"a number that is not finite near the end",
         changed(many, [](Transcript& t) { t.segments[many - 3].words[0].confidence = notFinite; })},
        {"invalid UTF-8 before the list", changed(many, [](Transcript& t) { t.id = notUTF8; })},
        {"invalid UTF-8 after the list", changed(many, [](Transcript& t) { t.source = notUTF8; })},
        {"before the list and in it", changed(many, [](Transcript& t) {
             t.locale = notUTF8;
             t.segments[0].end = notFinite;
         })},
        {"in the list and after it", changed(many, [](Transcript& t) {
             t.segments[many - 1].words[0].start = notFinite;
             t.source = notUTF8;
         })},
        {"in an early run and a late one", changed(many, [](Transcript& t) {
             // Segments 2 and 39 are both bad. A part that starts late may meet its own fault
             // without having seen the earlier one, yet the error that comes out must be the one
             // encodeWhole reports.
             t.segments[2].speakerID = notUTF8;
             t.segments[many - 1].start = notFinite;
         })},
        {"in a late run only, the first run sound", changed(many, [](Transcript& t) {
             // The index is 40 / 2 + 1 = 21, just past the middle, so a fault noticed only at the
             // start of the list would not be enough here.
             t.segments[many / 2 + 1].words[1].confidence = notFinite;
         })},
    };
    for (const Case& c : cases) {
        for (const bool pretty : {true, false}) {
            const std::string whole = outcome([&] { return JSONPartsWriter::encodeWhole(c.transcript, pretty); });
            // Seven parts are more than the cases with zero, one and three segments can fill, so
            // asking for more parts than elements is covered too.
            for (const std::size_t parts : {1, 2, 3, 4, 7}) {
                EXPECT_EQ(outcome([&] { return JSONPartsWriter::encodeInParts(c.transcript, pretty, parts); }), whole)
                    << c.name << ", pretty " << pretty << ", " << parts << " parts";
            }
        }
    }
}

TEST(JSONPartsWriter, WritesARecordWhoseListIsItsLastMember) {
    struct Case {
        const char* name;
        std::size_t items;
        std::size_t badTitle;  // items: none
    };
    const std::vector<Case> cases = {
        {"no items", 0, 0}, {"one item", 1, 1}, {"many items", 30, 30}, {"a bad title at the end", 30, 29},
        {"a bad title at the start", 30, 0},
    };
    for (const Case& c : cases) {
        Shelf shelf{"shelf \"A\"", {}};
        for (std::size_t i = 0; i < c.items; ++i) {
            // The index stays below items, so a badTitle of 30 with 30 items spoils nothing, while
            // 29 spoils the last title and 0 the first.
            shelf.things.push_back(ShelfItem{i == c.badTitle ? notUTF8 : "item " + std::to_string(i), 0.25 * i});
        }
        for (const bool pretty : {true, false}) {
            const std::string whole = outcome([&] { return JSONPartsWriter::encodeWhole(shelf, pretty); });
            const HandWrittenShelf handWritten{shelf};
            EXPECT_EQ(outcome([&] { return JSONPartsWriter::encodeWhole(handWritten, pretty); }), whole) << c.name;
            for (const std::size_t parts : {1, 2, 3, 4, 7}) {
                EXPECT_EQ(outcome([&] { return JSONPartsWriter::encodeInParts(shelf, pretty, parts); }), whole)
                    << c.name << ", pretty " << pretty << ", " << parts << " parts";
                // Nothing marks its list: written whole, to the same text.
                EXPECT_EQ(outcome([&] { return JSONPartsWriter::encodeInParts(handWritten, pretty, parts); }), whole)
                    << c.name << " by hand, pretty " << pretty << ", " << parts << " parts";
            }
        }
    }
}

TEST(JSONPartsWriter, EncodeWritesALongTranscriptAsTheTreeDoes) {
    const Transcript transcript = transcriptOf(static_cast<int>(JSONPartsWriter::elementsPerPart * 4 + 3));
    for (const bool pretty : {true, false}) {
        const nlohmann::json tree = transcript;
        EXPECT_EQ(AurenJSON::encode(transcript, pretty), tree.dump(pretty ? 2 : -1)) << pretty;
    }
    EXPECT_EQ(AurenJSON::line(transcript), JSONPartsWriter::encodeWhole(transcript, false) + "\n");
    // Long enough for its pretty text to be written in parts.
    const Transcript longer = transcriptOf(1'200);
    // Guards the premise of the comparison below: with eight cores this list is long enough to be
    // split. Passing the number keeps the check independent of the machine it runs on.
    EXPECT_GT(JSONPartsWriter::partsFor(longer.segments.size(), JSONPartsWriter::estimatedBytes(longer.segments, true), 8),
              1u);
    EXPECT_EQ(AurenJSON::encode(longer, true), nlohmann::json(longer).dump(2));
}

TEST(JSONPartsWriter, PartsGrowWithTheListAndItsTextUpToTheCoresAndTheMost) {
    struct Case {
        std::size_t elements;
        std::size_t bytes;
        std::size_t cores;
        std::size_t parts;
    };
    const std::size_t per = JSONPartsWriter::elementsPerPart;
    const std::size_t text = JSONPartsWriter::bytesPerPart;
    // A hundred parts' worth of bytes, so that in the rows using it the elements, the cores or the
    // maximum decide, not the text.
    const std::size_t lots = text * 100;
    // Elements and bytes each round down to whole parts, the smallest limit wins, and one part is
    // the floor. So 2 * per - 1 elements give 1 and 2 * per give 2, 5 * text + 1 bytes give 5, and
    // zero cores still give 1.
    const std::vector<Case> cases = {
        {0, 0, 8, 1},
        {1, lots, 8, 1},
        {per - 1, lots, 8, 1},
        {per * 2 - 1, lots, 8, 1},
        {per * 2, lots, 8, 2},
        {per * 3, lots, 8, 3},
        {per * 4, lots, 8, 4},
        {per * 100, lots, 8, 8},
        {per * 100, lots, 3, 3},
        {per * 100, lots, 1, 1},
        {per * 100, lots, 0, 1},
        {per * 2, lots, 1, 1},
        {per * 100, lots, 64, JSONPartsWriter::maximumParts},
        // Many elements of little text: as many parts as the text fills.
        {per * 100, 0, 8, 1},
        {per * 100, text * 2 - 1, 8, 1},
        {per * 100, text * 2, 8, 2},
        {per * 100, text * 5 + 1, 8, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSONPartsWriter::partsFor(c.elements, c.bytes, c.cores), c.parts)
            << c.elements << " of " << c.bytes << " bytes on " << c.cores;
    }
    EXPECT_GE(JSONPartsWriter::partsFor(per * 100, lots), 1u);
    EXPECT_LE(JSONPartsWriter::partsFor(per * 100, lots), JSONPartsWriter::maximumParts);
}

TEST(JSONPartsWriter, TheTextOfAListIsEstimatedFromItsFirstElements) {
    const std::vector<ShelfItem> none;
    EXPECT_EQ(JSONPartsWriter::estimatedBytes(none, true), 0u);
    // Alike elements: the estimate is the text's length, give or take a separator each.
    const std::vector<ShelfItem> alike(1'000, ShelfItem{"a book", 1.5});
    for (const bool pretty : {true, false}) {
        JSONWriter writer = JSONWriter::insideArray(pretty, 2, false);
        for (const ShelfItem& item : alike) writeJSON(writer, item);
        const std::size_t actual = writer.written();
        const std::size_t estimate = JSONPartsWriter::estimatedBytes(alike, pretty);
        // Together the two checks allow a difference of 1000 bytes either way, one for each
        // element. They add rather than subtract because a negative difference of unsigned sizes
        // would wrap around.
        EXPECT_LE(estimate, actual + alike.size()) << pretty;
        EXPECT_GE(estimate + alike.size(), actual) << pretty;
    }
    // A fault among the first elements leaves the list to the whole writer.
    std::vector<ShelfItem> faulty = alike;
    // The index has to lie among the elements the estimate looks at; a fault further back would
    // not bring it to zero.
    faulty[3].title = notUTF8;
    EXPECT_EQ(JSONPartsWriter::estimatedBytes(faulty, true), 0u);
    const Shelf shelf{"shelf", faulty};
    EXPECT_EQ(outcome([&] { return AurenJSON::encode(shelf, true); }),
              outcome([&] { return JSONPartsWriter::encodeWhole(shelf, true); }));
    // Two equal outcomes could both be texts. Finding the name at position 0 shows that the shelf
    // was really refused.
    EXPECT_EQ(outcome([&] { return AurenJSON::encode(shelf, true); }).rfind("JSONEncodingError", 0), 0u);
}

TEST(JSONPartsWriter, AWriterInsideAnArrayWritesItsElementsAsTheWholeTextHasThem) {
    struct Case {
        bool pretty;
        bool afterElement;
        bool close;
        const char* text;
    };
    // Pieces must join as they are: a first run starts without a comma, a later one starts with
    // it, and the closing run adds the bracket. At depth 2, with two spaces a level, elements
    // stand four spaces in and the bracket two. Compact text has just the commas.
    const std::vector<Case> cases = {
        {true, false, false, "\n    1,\n    \"a\""},
        {true, true, false, ",\n    1,\n    \"a\""},
        {true, true, true, ",\n    1,\n    \"a\"\n  ]"},
        {false, false, true, "1,\"a\"]"},
        {false, true, false, ",1,\"a\""},
    };
    for (const Case& c : cases) {
        JSONWriter writer = JSONWriter::insideArray(c.pretty, 2, c.afterElement);
        writer.integer(1);
        writer.string("a");
        if (c.close) writer.endArray();
        EXPECT_EQ(writer.take(), c.text) << c.pretty << c.afterElement << c.close;
    }
    // Around the array is a member's object: a value there needs its key.
    JSONWriter writer = JSONWriter::insideArray(true, 2, true);
    // The array has to be closed first: while it is open, the integer would simply be one more
    // element and nothing would throw.
    writer.endArray();
    EXPECT_THROW(writer.integer(1), std::logic_error);
}

}  // namespace JSONPartsWriterTests
}  // namespace auren
