/*
 * Checks the exporter from the outside, as text in Markdown, JSON and plain text. One test
 * compares the fixed meetings with files on disk, and the others build small documents and look at
 * the lines or keys that matter. Most Markdown tests go through md and lines and pick a line by
 * its place: title, blank line, date, start, duration, then the optional lines. A change to that
 * header therefore moves the expectations of several tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/MarkdownExport.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "Export/ExportGoldenDocuments.hpp"

namespace auren {
namespace TranscriptExporterTests {

using namespace ExportTestRecords;

// Binary mode keeps line ends as they are in the file. If the file cannot be opened the result is
// empty text and no error, so a missing fixture shows up as a failed comparison.
std::string readGolden(const std::string& name, const std::string& file) {
    std::ifstream in(std::string(AUREN_TEST_FIXTURES_DIR) + "/exports/" + name + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final line break adds no empty line: "a\n\nb\n" gives "a", "" and "b". Empty text gives no
// lines at all, so callers may take the front or back only of text that has content.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

std::string md(const ExportDocument& doc) { return TranscriptExporter::render(doc, ExportFormat::md); }

TEST(TranscriptExporter, RendersTheKeptMeetingsByteForByte) {
    for (const auto& golden : ExportGoldenDocuments::goldenCases()) {
        for (const auto format : {ExportFormat::md, ExportFormat::json, ExportFormat::txt}) {
            // The raw value of the format is also the file extension, as in transcript.md.
            const std::string file = "transcript." + std::string(rawValue(format));
            EXPECT_EQ(TranscriptExporter::render(golden.document, format), readGolden(golden.name, file))
                << golden.name << "/" << file;
        }
    }
}

TEST(MarkdownExport, TitlesAreOneEscapedLine) {
    // Names are folded to one line first, and a blank one becomes "Meeting". A number sign gets a
    // backslash at the end of the title, where Markdown could take it as a closing mark, but not
    // at its start: "#1" stays.
    const struct {
        std::string name, heading;
    } cases[] = {
        {"", "# Meeting"},
        {"  ", "# Meeting"},
        {"\n\t", "# Meeting"},
        {"Q&A #", "# Q\\&A \\#"},
        {"*x_y*", "# \\*x\\_y\\*"},
        {"Plan\nfor  Q3", "# Plan for Q3"},
        {"#1 [draft] <b>", "# #1 \\[draft\\] \\<b\\>"},
        {"a#", "# a\\#"},
        {"e\u0301 ~ `x` | !", "# e\u0301 \\~ \\`x\\` \\| \\!"},
        {"_\u0301", "# _\u0301"},  // fused with a combining mark: another character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptExporter::markdownHeading(c.name), c.heading) << c.name;
        // The same name goes through a whole document, so the heading function and the first line
        // of the export are held to the same result.
        ExportDocument doc = document(transcriptOf("T", {}));
        doc.metadata.name = c.name;
        EXPECT_EQ(lines(md(doc)).front(), c.heading) << c.name;
    }
}

TEST(MarkdownExport, ParagraphStartsThatMarkdownWouldReadAsMarkupGetABackslash) {
    // A backslash is added only where the start would really count as markup. One to six number
    // signs need a space or the end of the text after them, so "####### a" and "#a" stay. List
    // numbers have at most nine digits, so "123456789. a" changes and "1234567890. a" does not.
    // Three dashes make a rule, two do not. One backslash at the mark is enough, even for "- - -".
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"# a", "\\# a"},
        {"###### a", "\\###### a"},
        {"##", "\\##"},
        {"####### a", "####### a"},
        {"#a", "#a"},
        {"-1", "-1"},
        {"1.5", "1.5"},
        {"1234567890. a", "1234567890. a"},
        {"123456789. a", "123456789\\. a"},
        {"- a", "\\- a"},
        {"-", "\\-"},
        {"- - -", "\\- - -"},
        {"--", "--"},
        {"---", "\\---"},
        {"+ a", "\\+ a"},
        {"+1", "+1"},
        {"1. a", "1\\. a"},
        {"2)", "2\\)"},
        {"3)x", "3)x"},
        {"> quote", "\\> quote"},
        {"[a]: b", "\\[a]: b"},
        {"[a] b", "[a] b"},
        {"* * *", "\\* * *"},
        {"*a", "*a"},
        {"___", "\\___"},
        {"_a", "_a"},
        {"```", "\\```"},
        {"~~", "~~"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownExport::escapeParagraphStart(c.text), c.escaped) << c.text;
}

// Covers both steps together. In "*bold* move" each asterisk gets one backslash, so the step for
// paragraph starts adds no second one to a sign that is already escaped.
TEST(MarkdownExport, TranscriptParagraphsAreEscapedAfterInlineEscaping) {
    const struct {
        std::string text, paragraph;
    } cases[] = {
        {"# a", "\\# a"},
        {"- a", "\\- a"},
        {"1. a", "1\\. a"},
        {"*bold* move", "\\*bold\\* move"},
        {"> not a quote", "\\> not a quote"},
    };
    for (const auto& c : cases) {
        TranscriptSegment segment = testsupport::segment("s", 0, 1, c.text);
        const std::string text = md(document(transcriptOf("T", {segment})));
        // With a single segment the paragraph is the last line of the export.
        EXPECT_EQ(lines(text).back(), c.paragraph) << c.text;
    }
}

TEST(MarkdownExport, LocalDateAndTimeInTheMeetingsZone) {
    // One moment in four zones. New York is five hours behind UTC, so 03:30 becomes 22:30 on the
    // day before. Kolkata is five and a half hours ahead, which gives 09:00. An unknown zone name
    // falls back to UTC.
    const struct {
        std::string zone;
        std::int64_t unixSeconds;
        std::string day, time;
    } cases[] = {
        {"America/New_York", 1705289400, "2024-01-14", "22:30"},
        {"UTC", 1705289400, "2024-01-15", "03:30"},
        {"Asia/Kolkata", 1705289400, "2024-01-15", "09:00"},
        {"Not/AZone", 1705289400, "2024-01-15", "03:30"},
    };
    for (const auto& c : cases) {
        const auto [day, time] = MarkdownExport::localDateAndTime(dateFromUnixSeconds(c.unixSeconds), c.zone);
        EXPECT_EQ(day, c.day) << c.zone;
        EXPECT_EQ(time, c.time) << c.zone;
    }
    ExportDocument doc = document(transcriptOf("T", {}));
    doc.metadata.timeZone = "America/New_York";
    const auto all = lines(md(doc));
    // Stops the test here if the header is too short, since the next lines index into it.
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(all[2], "- Date: 2024-01-14");
    EXPECT_EQ(all[3], "- Started: 22:30");
}

TEST(MarkdownExport, LanguagesLineNamesTwoOrMoreLanguagesInUSEnglish) {
    // One language, or none recorded, gives no line. Codes are accepted with an underscore or in
    // lower case ("pt_BR", "en-ca"), and a code without a known name is shown as it is.
    const struct {
        std::optional<std::vector<std::string>> languages;
        std::optional<std::string> line;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::vector<std::string>{"fr"}, std::nullopt},
        {std::vector<std::string>{"pt_BR", "fr"}, "- Languages: Portuguese (Brazil), French"},
        {std::vector<std::string>{"en-ca", "zzq"}, "- Languages: English (Canada), zzq"},
    };
    for (const auto& c : cases) {
        const auto all = lines(md(document(transcriptOf("T", {}, c.languages))));
        // Stays empty when no line matches, so the same comparison also checks that the line is
        // absent.
        std::optional<std::string> found;
        for (const auto& line : all) {
            if (line.rfind("- Languages: ", 0) == 0) found = line;
        }
        EXPECT_EQ(found, c.line);
    }
}

TEST(MarkdownExport, ParticipantsByTalkTimeWithTurnsOnly) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Bea has the most talk time but no turns and must be left out. The blank label becomes
    // "Unknown speaker". Ada and "D*n" tie at 30 s, and Cy's time is not a number.
    const std::vector<ProjectedSpeaker> speakers{speaker("S1", "Ada", {}, 30, 1), speaker("S2", "Bea", {}, 90, 0),
                                                 speaker("S3", " \n", {}, 61.5, 4), speaker("S4", "Cy", {}, nan, 1),
                                                 speaker("S5", "D*n", {}, 30, 2)};
    const auto all = lines(md(document(transcriptOf("T", {}), projection("R", "T", speakers, {}))));
    // Talk time is rounded, so 61.5 s reads 01:02. The tied speakers stay in the order given, and
    // the time that is not a number is shown as 00:00 and comes last. Labels are escaped as inline
    // text.
    EXPECT_EQ(all[5], "- Participants: Unknown speaker (01:02), Ada (00:30), D\\*n (00:30), Cy (00:00)");
    // Five lines are the bare header, from the title to the duration.
    const auto none = lines(
        md(document(transcriptOf("T", {}), projection("R", "T", {speaker("S2", "Bea", {}, 90, 0)}, {}))));
    EXPECT_EQ(none.size(), 5u) << "no participants line without a speaker who has turns";
}

TEST(MarkdownExport, TheTitleComesFromTheHeadingThenACurrentSummaryThenTheName) {
    // Its transcript ID equals that of the documents below, which is what makes it current. The
    // two copies each break one condition: another transcript, or a title that is not meant as
    // heading.
    const ExportSummary current{"T", "Summary title", "", {}, {}, "m", true};
    ExportSummary other = current;
    other.transcriptID = "T-old";
    ExportSummary notHeading = current;
    notHeading.titleIsHeading = false;
    // A heading that is set wins even when it is empty, and is then replaced by "Meeting" like any
    // blank title. It does not fall through to the summary.
    const struct {
        std::string label;
        std::optional<std::string> heading;
        std::optional<ExportSummary> summary;
        std::string title;
    } cases[] = {
        {"name", std::nullopt, std::nullopt, "# Weekly sync"},
        {"summary title", std::nullopt, current, "# Summary title"},
        {"summary of another transcript", std::nullopt, other, "# Weekly sync"},
        {"summary not a heading", std::nullopt, notHeading, "# Weekly sync"},
        {"heading wins", "Chosen", current, "# Chosen"},
        {"empty heading wins", "", current, "# Meeting"},
    };
    for (const auto& c : cases) {
        ExportDocument doc = document(transcriptOf("T", {}));
        doc.heading = c.heading;
        doc.summary = c.summary;
        EXPECT_EQ(lines(md(doc)).front(), c.title) << c.label;
    }
}

TEST(MarkdownExport, ASummaryWithoutParagraphsEndsWithTheTranscriptHeading) {
    ExportDocument doc = document(transcriptOf("T", {}));
    // The body is empty and the only key point is blank, so no key points section appears, while
    // the one action item does. The title is not a heading, so the meeting name stays on top.
    doc.summary = ExportSummary{"T", "t", "", {" "}, {"Call Bea"}, "Local model", false};
    // The empty body still takes up its place, which leaves the extra blank lines after "##
    // Summary".
    EXPECT_EQ(md(doc),
              "# Weekly sync\n\n- Date: 2024-01-15\n- Started: 03:30\n- Duration: 1:02:05\n\n## Summary\n\n\n\n"
              "**Action items**\n\n- Call Bea\n\n_Written on this computer by Local model from the transcript; it can "
              "be wrong._\n\n## Transcript\n");
    // Without a summary the "## Transcript" heading goes too, as the transcript then needs no
    // separating from anything.
    doc.summary.reset();
    EXPECT_EQ(md(doc), "# Weekly sync\n\n- Date: 2024-01-15\n- Started: 03:30\n- Duration: 1:02:05\n");
}

TEST(MarkdownExport, GapWords) {
    // The track changes the words only for unavailable audio, and only for "mic" and "system";
    // "screen" and no track share the general text. Reasons without words of their own, such as
    // "overflow" or an empty one, read "Audio gap".
    const struct {
        std::string reason;
        std::optional<std::string> track;
        std::string words;
    } cases[] = {
        {"paused", "mic", "Recording paused"},
        {"paused", std::nullopt, "Recording paused"},
        {"sleep", std::nullopt, "No audio: computer was asleep"},
        {"deviceChanged", "mic", "Audio restarted"},
        {"captureRestarted", "system", "Audio restarted"},
        {"audioUnavailable", "mic", "No audio: microphone unavailable"},
        {"audioUnavailable", "system", "No audio: system audio unavailable"},
        {"audioUnavailable", std::nullopt, "Audio unavailable"},
        {"audioUnavailable", "screen", "Audio unavailable"},
        {"overflow", "system", "Audio gap"},
        {"", std::nullopt, "Audio gap"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarkdownExport::gapText(GapReason{c.reason}, c.track), c.words)
            << c.reason << " on " << c.track.value_or("no track");
    }
}

// The gap lines of a meeting's transcript.md.
std::vector<std::string> gapLines(const ExportDocument& doc) {
    std::vector<std::string> found;
    for (const auto& line : lines(md(doc))) {
        // Markers are written in the same style as gaps, so they are told apart by their first
        // word.
        if (line.starts_with("_[") && !line.starts_with("_[Marker")) found.push_back(line);
    }
    return found;
}

TEST(MarkdownExport, GapLinesNameTheTrackThatWasMissingAndLeaveOutStretchesTheClockCannotTell) {
    const GapReason unavailable = GapReason::audioUnavailable;
    // A gap is shown only if its start and end fall in different clock seconds and it is longer
    // than jitter. From 7.1 to 7.9 both read 00:00:07, so it is left out. From 2.98 to 3.03 the
    // second changes but 0.05 s is too short, while 0.06 s is enough. Times are cut off, so 19.5
    // reads 00:00:19. The same stretch missing on both tracks gives one line that names neither.
    const struct {
        std::string what;
        std::vector<TimelineGap> gaps;
        std::vector<std::string> shown;
    } cases[] = {
        {"system audio that starts late", {{"system", 0, 1.4, unavailable}},
         {"_[No audio: system audio unavailable 00:00:00\u201300:00:01]_"}},
        {"a microphone that starts late", {{"mic", 0, 2.5, unavailable}},
         {"_[No audio: microphone unavailable 00:00:00\u201300:00:02]_"}},
        {"system audio that starts within the first second", {{"system", 0, 0.648937730000398, unavailable}}, {}},
        {"a gap of no time", {{"system", 0, 0, unavailable}}, {}},
        {"a jitter-sized gap across a second", {{"mic", 2.98, 3.03, unavailable}}, {}},
        {"just longer than jitter across a second", {{"mic", 2.98, 3.04, unavailable}},
         {"_[No audio: microphone unavailable 00:00:02\u201300:00:03]_"}},
        {"within one second of the clock", {{"mic", 7.1, 7.9, GapReason::overflow}}, {}},
        {"a real gap of seconds", {{"mic", 12, 19.5, unavailable}, {"system", 0, 0, unavailable}},
         {"_[No audio: microphone unavailable 00:00:12\u201300:00:19]_"}},
        {"a gap of no track", {{std::nullopt, 30, 40, unavailable}},
         {"_[Audio unavailable 00:00:30\u201300:00:40]_"}},
        {"the same stretch on both tracks", {{"mic", 30, 40, unavailable}, {"system", 30, 40, unavailable}},
         {"_[Audio unavailable 00:00:30\u201300:00:40]_"}},
        {"a pause of no time", {{std::nullopt, 5, 5, GapReason::paused}}, {}},
    };
    for (const auto& c : cases) {
        // The segment starts at 50, after every gap in the table, so each gap lies ahead of the
        // text.
        const ExportDocument doc =
            document(transcriptOf("T", {testsupport::segment("a", 50, 51, "Hello.")}), std::nullopt, c.gaps);
        EXPECT_EQ(gapLines(doc), c.shown) << c.what;
        // The transcript file keeps every gap as recorded.
        const nlohmann::json file = AurenJSON::parse(TranscriptExporter::render(doc, ExportFormat::json));
        EXPECT_EQ(file["gaps"].size(), c.gaps.size()) << c.what;
    }
}

TEST(TextExport, BlocksAsLabelTimeAndOneLineOfText) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Plain text has no header, so a meeting without turns gives an empty file.
    EXPECT_EQ(TranscriptExporter::render(document(transcriptOf("T", {})), ExportFormat::txt), "");
    const Transcript transcript = transcriptOf(
        "T", {testsupport::segment("a", 59.9, 61, "*First*\nline\tand # more"), testsupport::segment("b", 3725, 3726, "x"),
              testsupport::segment("c", nan, nan, "y")});
    // Each turn covers all words of its segment. The first has five, as the number sign stands
    // alone between spaces and counts as one.
    const std::vector<ProjectedTurn> shown{
        turn({.id = "t1", .speakerID = "S1", .start = 59.9, .end = 61, .spans = {{"a", 0, 5}}}),
        turn({.id = "t2", .speakerID = "S2", .start = 3725, .end = 3726, .spans = {{"b", 0, 1}}}),
        turn({.id = "t3", .speakerID = "S1", .start = nan, .end = nan, .spans = {{"c", 0, 1}}}),
    };
    const auto p = projection("R", "T", {speaker("S1", "\t", {}), speaker("S2", "A\nB*#", {})}, shown);
    // Each block is the label, two spaces and the time, then the text on one line and a blank
    // line. Times are cut off (59.9 gives 00:59), and one that is not a number reads 00:00.
    // Markdown signs stay as they are, and only white space is folded.
    EXPECT_EQ(TranscriptExporter::render(document(transcript, p), ExportFormat::txt),
              "Unknown speaker  00:59\n*First* line and # more\n\nA B*#  1:02:05\nx\n\nUnknown speaker  00:00\ny\n\n");
}

TEST(JSONExport, KeysFollowTheMeeting) {
    ExportDocument bare = document(transcriptOf("T", {wordSegment("a", "mic", 0, {"see", "a/b"})},
                                                std::vector<std::string>{"en"}));
    const std::string text = TranscriptExporter::render(bare, ExportFormat::json);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_NE(text.find("\"see a/b\""), std::string::npos) << "slashes are not escaped";
    const nlohmann::json file = AurenJSON::parse(text);
    // Keys such as runID are always written and are null when there is nothing to say, whereas
    // summary and languages are left out altogether. Readers of the file can rely on the first
    // kind being there: at() throws if the key is missing.
    EXPECT_TRUE(file.at("runID").is_null());
    EXPECT_TRUE(file.at("engine").is_null());
    EXPECT_TRUE(file.at("alignment").is_null());
    EXPECT_FALSE(file.contains("summary"));
    EXPECT_FALSE(file.contains("languages")) << "one language";
    EXPECT_EQ(file.at("speakers"), nlohmann::json::array());
    EXPECT_EQ(file.at("edits"), (nlohmann::json{{"applied", 0}, {"otherRuns", 0}, {"stale", 0}}));
    EXPECT_EQ(file.at("schemaVersion"), 1);
    EXPECT_EQ(file.at("format"), "auren-transcript");
    ASSERT_EQ(file.at("turns").size(), 1u);
    EXPECT_FALSE(file.at("turns")[0].contains("languages"));
    EXPECT_FALSE(file.at("turns")[0].contains("interjection"));
    EXPECT_TRUE(file.at("turns")[0].at("speakerID").is_null());

    // A run with an engine record, a summary, two languages and an attached turn.
    const ExportDocument full = ExportGoldenDocuments::projectionMeeting();
    const nlohmann::json withAll = AurenJSON::parse(TranscriptExporter::render(full, ExportFormat::json));
    EXPECT_EQ(withAll.at("runID"), "R2");
    EXPECT_EQ(withAll.at("languages"), (nlohmann::json{"en", "fr"}));
    std::vector<std::string> attached;
    // Collects "id=value" for each turn that has the key, so the comparison also proves that no
    // turn other than t4 carries it.
    for (const auto& turn : withAll.at("turns")) {
        if (turn.contains("interjection")) attached.push_back(turn.at("id").get<std::string>() + "=" +
                                                              turn.at("interjection").get<std::string>());
    }
    EXPECT_EQ(attached, (std::vector<std::string>{"t4=attached"}));
}

TEST(JSONExport, TextThatIsNotUTF8FailsTheJSONFormatOnly) {
    ExportDocument doc = document(transcriptOf("T", {}));
    // The same bad byte must stop the JSON export, whose text has to be valid UTF-8, while
    // Markdown passes it on.
    doc.metadata.name = "bad \xFF name";
    EXPECT_THROW(TranscriptExporter::render(doc, ExportFormat::json), JSONEncodingError);
    EXPECT_NO_THROW(TranscriptExporter::render(doc, ExportFormat::md));
}

TEST(TranscriptExporter, BlocksAndTextOfWords) {
    EXPECT_TRUE(TranscriptExporter::blocks(document(transcriptOf("T", {}))).empty());
    const Transcript transcript =
        transcriptOf("T", {wordSegment("a", "mic", 0, {"One", "two."}), wordSegment("b", "mic", 1, {"Three."})});
    EXPECT_EQ(TranscriptExporter::text({}, transcript), "");
    // Spans are joined in the order given, not in the order of the transcript. The second number
    // is the word after the last: {"a", 1, 2} is just "two.".
    EXPECT_EQ(TranscriptExporter::text({{"b", 0, 1}, {"a", 1, 2}}, transcript), "Three. two.");
    // With the microphone as the only source and no projection, the label is "Microphone". The two
    // segments follow each other closely (a ends at 0.8, b starts at 1) and come out as one block
    // that keeps the IDs of both turns and the start of the first.
    const auto blocks = TranscriptExporter::blocks(document(transcript, std::nullopt, {}, {}, AudioSource::microphone));
    // The next line reads the first block, so the test must stop here if there is none.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (ExportBlock{"Microphone", 0, {"T1", "T2"}, "One two. Three.", {}}));
}

}  // namespace TranscriptExporterTests
}  // namespace auren
