/*
 * Checks how archive events are written as JSON lines and read back. Decoding has a fast way,
 * straight from the parser's events, and a slower one through a parsed tree; both must give the
 * same event or the same refusal. One sample line is the basis for hand-made variants and for
 * thousands of random damages, which are read both ways and compared. The last test reads a whole
 * journal, where bad lines are counted and skipped.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/RecoveryInspection.hpp"

namespace auren {
namespace ArchiveEventTests {

using nlohmann::json;

TEST(ArchiveEvent, EventLineHasSortedKeysAndAnObjectForEmptyDetails) {
    const ArchiveEvent event{3, dateFromUnixSeconds(0), "marker", {}};
    EXPECT_EQ(AurenJSON::line(event), "{\"at\":\"1970-01-01T00:00:00Z\",\"details\":{},\"kind\":\"marker\",\"sequence\":3}\n");
    // The details are given with track first although relativePath sorts before it; the order must
    // not matter after the round trip.
    const ArchiveEvent detailed{1, dateFromUnixSeconds(0), "chunkOpened", {{"track", "mic"}, {"relativePath", "audio/mic/x.caf"}}};
    EXPECT_EQ(AurenJSON::decode<ArchiveEvent>(AurenJSON::line(detailed)), detailed);
}

// What a line reads to, or the strict reader's words for refusing it.
std::string archiveEventOutcome(const std::function<ArchiveEvent()>& read) {
    try {
        return AurenJSON::encode(read(), false);
    } catch (const JSONDecodingError& error) {
        return std::string("refused: ") + error.what();
    }
}

// The line read as decode reads it (from its events first) and through the tree alone agree.
void expectSameEvent(const std::string& line, const std::string& label) {
    const std::string fast = archiveEventOutcome([&] { return AurenJSON::decode<ArchiveEvent>(line); });
    const std::string tree = archiveEventOutcome([&] {
        const json document = AurenJSON::parse(line);
        return JSONReader(document).decode<ArchiveEvent>();
    });
    // Compares the two ways with each other, not with a fixed answer, so a case need not say
    // whether its line is valid.
    EXPECT_EQ(fast, tree) << label << "\n  line: " << line;
}

// Holds what is hard to read back: a two-byte character, quotes, a backslash, a line feed and JSON
// stored inside a string. The line feed in the text is escaped, so the event still takes up one
// line.
const std::string archiveEventLine =
    AurenJSON::line(ArchiveEvent{7, dateFromUnixSeconds(1'700'000'000), "transcriptFinalized",
                                 {{"track", "mic"},
                                  {"start", "12.500000"},
                                  {"text", "caf\xC3\xA9 \"quoted\" \\ and a\nline"},
                                  {"words", "[{\"end\":1,\"start\":0.5,\"text\":\"a\",\"utf16Length\":1,\"utf16Offset\":0}]"}}});

TEST(ArchiveEvent, LinesReadFromTheirEventsAsFromTheirTrees) {
    // Drops one character in front and two at the end, hence size - 3. The members can then be put
    // into a new object with others before or after them.
    const std::string body = archiveEventLine.substr(1, archiveEventLine.size() - 3);  // without braces and line feed
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"as written", archiveEventLine},
        {"in another key order", R"({"sequence":2,"kind":"marker","details":{"b":"2","a":"1"},"at":"2024-03-05T12:00:00Z"})"},
        {"an offset date", R"({"at":"2024-03-05T12:00:00+02:00","details":{},"kind":"marker","sequence":1})"},
        {"unknown members", "{\"later\":{\"x\":[1,{\"y\":null}]}," + body + ",\"z\":true}"},
        {"a detail given twice", R"({"at":"2024-03-05T12:00:00Z","details":{"a":"1","a":"2"},"kind":"m","sequence":1})"},
        {"a member given twice", "{\"kind\":\"first\"," + body + "}"},
        {"a null detail", R"({"at":"2024-03-05T12:00:00Z","details":{"a":null},"kind":"m","sequence":1})"},
        {"a detail that is a number", R"({"at":"2024-03-05T12:00:00Z","details":{"a":1},"kind":"m","sequence":1})"},
        {"a detail that is a table", R"({"at":"2024-03-05T12:00:00Z","details":{"a":{}},"kind":"m","sequence":1})"},
        {"details that are a list", R"({"at":"2024-03-05T12:00:00Z","details":["a"],"kind":"m","sequence":1})"},
        {"details missing", R"({"at":"2024-03-05T12:00:00Z","kind":"m","sequence":1})"},
        {"null details", R"({"at":"2024-03-05T12:00:00Z","details":null,"kind":"m","sequence":1})"},
        {"a whole sequence with a fraction", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"m","sequence":3.0})"},
        {"a sequence with a fraction", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"m","sequence":3.5})"},
        {"a sequence beyond 64 bits", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"m","sequence":9223372036854775808})"},
        {"a negative sequence", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"m","sequence":-4})"},
        {"a sequence as text", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"m","sequence":"1"})"},
        {"a date with a fraction", R"({"at":"2024-03-05T12:00:00.5Z","details":{},"kind":"m","sequence":1})"},
        {"a date that is a number", R"({"at":0,"details":{},"kind":"m","sequence":1})"},
        {"a null kind", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":null,"sequence":1})"},
        {"an empty kind", R"({"at":"2024-03-05T12:00:00Z","details":{},"kind":"","sequence":1})"},
        {"a list", "[" + archiveEventLine + "]"},
        {"cut short", archiveEventLine.substr(0, archiveEventLine.size() / 2)},
        {"text after it", archiveEventLine + "{}"},
    };
    for (const auto& [name, line] : cases) expectSameEvent(line, name);
    // Agreement alone would also hold if the fast way always gave up, so this makes sure that it
    // does read an ordinary line.
    EXPECT_TRUE(JSONStreamReader::decode<ArchiveEvent>(archiveEventLine).has_value()) << "read without a tree";
    // Index 4 is the detail given twice; a case inserted before it shifts the index. An empty
    // result is no refusal here: decode then goes on to the tree.
    EXPECT_FALSE(JSONStreamReader::decode<ArchiveEvent>(cases[4].second).has_value()) << "left to the tree";
}

TEST(ArchiveEvent, RandomlyDamagedLinesReadOrFailTheSame) {
    // Mostly characters that carry meaning in JSON, numbers and dates, so that damage often leaves
    // a line that is nearly valid. The second part needs its explicit length, since it starts with
    // a zero byte that would otherwise end the string.
    const std::string bytes = std::string("{}[]\":,\\u0123456789-.eZT nlt") + std::string("\x00\x80\xC3\xED", 4);
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20261219);
    // Both ends are included, so an index needs size() - 1, and pick(2) chooses among three kinds
    // of damage.
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    for (int round = 0; round < 2000; ++round) {
        std::string line = archiveEventLine;
        const std::size_t at = pick(line.size() - 1);
        switch (pick(2)) {
            case 0: line[at] = bytes[pick(bytes.size() - 1)]; break;
            // Removes one to three bytes; near the end of the line erase stops at the last one.
            case 1: line.erase(at, 1 + pick(2)); break;
            // Inserts one to nine bytes copied from the line itself, which tends to repeat keys,
            // quotes and braces.
            default: line.insert(at, line.substr(pick(line.size() - 1), 1 + pick(8))); break;
        }
        expectSameEvent(line, "round " + std::to_string(round));
    }
}

// The journal read line by line keeps the lines that count and skips the
// rest, whichever way each line is read.
TEST(ArchiveEvent, JournalsKeepTheLinesThatReadAsEvents) {
    const std::string bytes =
        archiveEventLine + "\n" +
        R"({"at":"1970-01-01T00:01:00Z","details":{"a":null},"kind":"marker","sequence":8})" + "\n" +
        AurenJSON::line(ArchiveEvent{5, dateFromUnixSeconds(60), "marker", {}}) +
        R"({"at":"1970-01-01T00:02:00Z","details":{"a":"1","a":"3"},"kind":"marker","sequence":9})" + "\n";
    // The sequences run 7, 8, 5, 9. The 8 is unreadable because of its null detail and the 5 falls
    // behind 7, so 7 and 9 remain; a gap in the numbers is accepted.
    const EventJournal journal = RecoveryInspection::decodeEvents(bytes);
    ASSERT_EQ(journal.events.size(), 2U);
    EXPECT_EQ(journal.unreadableLines, 3);  // the empty line, the null detail and the line out of order
    // The data ends in a line feed, so the last line counts as complete.
    EXPECT_FALSE(journal.tornTail);
    EXPECT_EQ(journal.events[0], AurenJSON::decode<ArchiveEvent>(archiveEventLine));
    // Its date lies before that of the first event, so the order is judged by sequence and not by
    // time.
    EXPECT_EQ(journal.events[1].sequence, 9);
    EXPECT_EQ(journal.events[1].details.at("a"), "3") << "the last of a key given twice";
}

}  // namespace ArchiveEventTests
}  // namespace auren
