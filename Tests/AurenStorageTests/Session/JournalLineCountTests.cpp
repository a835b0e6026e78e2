// The journal's unreadable lines counted without keeping the events come to
// what decoding the events counts, line by line and across lines (the
// sequence that goes back, the torn tail), for the lines the recorder writes
// and for every kind of damage the strict reader refuses or accepts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenStorage/Session/JournalLineCount.hpp"
#include "AurenStorage/Session/RecoveryInspection.hpp"

namespace auren {
namespace JournalLineCountTests {

// Serves as a good line, as the base of several damaged ones and, having no line feed of its own,
// as the torn tail of whole journals.
const std::string written =
    R"({"at":"2023-11-14T22:13:20Z","details":{"channels":"1","relativePath":"audio/mic/000001.caf","sampleRate":"48000.0","start":"0.0","track":"mic"},"kind":"chunkOpened","sequence":2})";

// One line each.
struct LineCase {
    // Printed when a comparison fails. The cases run in a loop, so this is the only thing that
    // tells them apart.
    const char* what;
    // Holds no line feed. The tests add it, which lets the same text stand alone or among other
    // lines.
    std::string line;
};

// Must stay below `written`, since constants of one source file are initialised in the order they
// are defined and some entries copy it. The table gives no expected counts, so a new shape needs
// only a name and a text. Names that begin with "written" mark lines laid out as the recorder lays
// them out, most with one detail altered; the others also vary the order of keys, the spacing and
// the types of the values.
const std::vector<LineCase> lineCases{
    {"as the recorder writes it", written},
    {"no details", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"captureStopped","sequence":3})"},
    {"keys in another order", R"({"sequence":3,"kind":"captureStopped","details":{"b":"2","a":"1"},"at":"2023-11-14T22:13:20Z"})"},
    {"white space", R"( { "at" : "2023-11-14T22:13:20Z" , "details" : { } , "kind" : "k" , "sequence" : 3 } )"},
    {"escapes", R"({"at":"2023-11-14T22:13:20Z","details":{"t\u0065xt":"a\"b\\c\n"},"k\u0069nd":"k","sequence":3})"},
    {"a detail given twice", R"({"at":"2023-11-14T22:13:20Z","details":{"a":"1","a":"2"},"kind":"k","sequence":3})"},
    {"a key given twice", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","kind":"j","sequence":3})"},
    {"unknown keys of every shape",
     R"({"at":"2023-11-14T22:13:20Z","details":{},"extra":{"a":[1,{"b":null}],"c":true},"kind":"k","more":[[]],"n":1.5,"sequence":3,"z":null})"},
    {"a detail that is a number", R"({"at":"2023-11-14T22:13:20Z","details":{"a":1},"kind":"k","sequence":3})"},
    {"a detail that is null", R"({"at":"2023-11-14T22:13:20Z","details":{"a":null},"kind":"k","sequence":3})"},
    {"a detail that is an object", R"({"at":"2023-11-14T22:13:20Z","details":{"a":{}},"kind":"k","sequence":3})"},
    {"details that are a list", R"({"at":"2023-11-14T22:13:20Z","details":[],"kind":"k","sequence":3})"},
    {"no details key", R"({"at":"2023-11-14T22:13:20Z","kind":"k","sequence":3})"},
    {"no date", R"({"details":{},"kind":"k","sequence":3})"},
    {"a date with a fraction", R"({"at":"2023-11-14T22:13:20.5Z","details":{},"kind":"k","sequence":3})"},
    {"a date with an offset", R"({"at":"2023-11-14T23:13:20+01:00","details":{},"kind":"k","sequence":3})"},
    {"a date that is no date", R"({"at":"yesterday","details":{},"kind":"k","sequence":3})"},
    {"an empty kind", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"","sequence":3})"},
    {"a kind that is null", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":null,"sequence":3})"},
    {"a sequence of zero", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":0})"},
    {"a negative sequence", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":-4})"},
    {"the largest sequence", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":9223372036854775807})"},
    {"a sequence past 64 bits", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":9223372036854775808})"},
    {"a sequence with a fraction", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":3.0})"},
    {"a sequence with an exponent", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":3e0})"},
    {"a sequence that is text", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":"3"})"},
    {"a sequence that is true", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":true})"},
    {"text after the object", written + " x"},
    {"cut short", written.substr(0, written.size() - 1)},
    {"a list", "[1,2]"},
    {"a text", R"("chunkOpened")"},
    {"not JSON", "xxxxxxxx"},
    {"empty", ""},
    {"written, with a sequence of one", R"({"at":"2023-11-14T22:13:20Z","details":{"a":"1"},"kind":"k","sequence":1})"},
    {"written, with a sequence of 18 digits", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":123456789012345678})"},
    {"written, with a sequence of 19 digits", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":1234567890123456789})"},
    {"written, with a leading zero", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"k","sequence":03})"},
    {"written, with details out of order", R"({"at":"2023-11-14T22:13:20Z","details":{"b":"1","a":"2"},"kind":"k","sequence":3})"},
    {"written, with a text beyond ASCII", "{\"at\":\"2023-11-14T22:13:20Z\",\"details\":{\"text\":\"caf\xc3\xa9\"},\"kind\":\"k\",\"sequence\":3}"},
    {"written, with an escape", R"({"at":"2023-11-14T22:13:20Z","details":{"text":"a\"b"},"kind":"k","sequence":3})"},
    {"written, with a control character", "{\"at\":\"2023-11-14T22:13:20Z\",\"details\":{\"text\":\"a\tb\"},\"kind\":\"k\",\"sequence\":3}"},
    {"written, with white space after", written + " "},
    {"written, with an empty kind", R"({"at":"2023-11-14T22:13:20Z","details":{},"kind":"","sequence":3})"},
    {"written, with a damaged date", R"({"at":"2023-13-14T22:13:20Z","details":{},"kind":"k","sequence":3})"},
    {"invalid UTF-8", "{\"at\":\"2023-11-14T22:13:20Z\",\"details\":{\"a\":\"\xff\"},\"kind\":\"k\",\"sequence\":3}"},
};

// Each line is a journal of its own here, so no earlier sequence number can influence the result
// and a failure points to the form of that line alone.
TEST(JournalLineCount, EachLineCountsAsDecodingTheEventsCountsIt) {
    for (const LineCase& entry : lineCases) {
        // The line feed makes every case a finished line. "cut short" is therefore tested as
        // damaged JSON and not as a torn tail, and "empty" becomes a blank line.
        const std::string bytes = entry.line + "\n";
        // The decoder is the reference, and the expected count is written nowhere. If the decoder
        // starts to accept or refuse a form, the counter has to follow or this fails.
        EXPECT_EQ(JournalLineCount::unreadableLines(bytes), RecoveryInspection::decodeEvents(bytes).unreadableLines)
            << entry.what;
    }
}

// Covers what a single line cannot show: whether a line counts can depend on the sequence numbers
// before it and on whether it is the unfinished last one.
TEST(JournalLineCount, LinesTogetherCountAsDecodingTheEventsCountsThem) {
    // Builds a good line in the recorder's layout, with its line feed, so that only the sequence
    // number matters: line(0) differs from line(3) in nothing else.
    const auto line = [](int sequence, const char* kind = "k") {
        return std::string(R"({"at":"2023-11-14T22:13:20Z","details":{"a":"1"},"kind":")") + kind +
               R"(","sequence":)" + std::to_string(sequence) + "}\n";
    };
    // Joins the table into one journal, where the cases also act on each other. The largest
    // sequence, 9223372036854775807, is followed by many lines with smaller numbers.
    std::string every;
    for (const LineCase& entry : lineCases) every += entry.line + "\n";
    // The order inside each journal is the point. In 1, 5, 4, 5, 6 the 4 falls below the 5 before
    // it, and the second 5 equals the highest so far. In 4, 0, 3, 9 the 3 follows a line whose
    // number is zero, so both sides must agree on which earlier number it is measured against. The
    // torn tails are `written` without a line feed, once after good lines and once alone.
    const std::vector<std::pair<const char*, std::string>> journals{
        {"in order", line(1) + line(2) + line(3)},
        {"a sequence that goes back, and one equal to the last", line(1) + line(5) + line(4) + line(5) + line(6)},
        {"an unreadable line between", line(1) + "x\n" + line(3) + "\n" + line(2)},
        {"one that goes back after an unreadable one", line(4) + line(0) + line(3) + line(9)},
        {"a torn tail", line(1) + line(2) + written},
        {"only a torn tail", written},
        {"every line case", every},
        {"every line case after a high sequence", line(1000) + every},
        {"nothing", ""},
    };
    for (const auto& [what, bytes] : journals) {
        // Only the totals are compared, so a difference names the journal but not the line. The
        // test above narrows it down when the cause lies within one line.
        EXPECT_EQ(JournalLineCount::unreadableLines(bytes), RecoveryInspection::decodeEvents(bytes).unreadableLines)
            << what;
    }
}

}  // namespace JournalLineCountTests
}  // namespace auren
