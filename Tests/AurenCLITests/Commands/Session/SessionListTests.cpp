/*
 * Checks `murmel session list` mostly from outside: a test builds session folders with
 * SessionFolders, runs the tool on them, and compares its exit status, its table or JSON, and its
 * standard error. Size and row formatting, and the notes of a long list, are checked by calling
 * SessionList inside the test process instead. The list runs newest first, so tests that compare
 * row order set folder times with backDate rather than trusting folders built moments apart. Table
 * checks take column positions from the header line, so they hold whatever width the cells need.
 */
#include "AurenCLI/Commands/Session/SessionList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionListTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::BuiltSession;
using testsupport::linesOf;
using testsupport::MeetingRequest;
using testsupport::runMurmel;
using testsupport::SessionFolders;
using testsupport::ToolRun;

// The root is passed as --directory, with no environment of its own, so the folder under test is
// named on the command line. Extra options follow it.
ToolRun listIn(const fs::path& root, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"session", "list", "--directory", root.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runMurmel(arguments);
}

// The tool's standard output and standard error on one pipe, in the order
// they were written.
ToolRun listInterleaved(const fs::path& root, const std::vector<std::string>& options = {}) {
    // With `sh -c`, the first argument after the script becomes $0 and the rest become "$@", so
    // the script runs the tool with exactly the arguments listed here. The quotes keep a path with
    // spaces in one piece, and exec makes the exit status the tool's own.
    std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" 2>&1", testsupport::murmelPath(), "session", "list",
                                       "--directory", root.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return testsupport::runProgram("/bin/sh", arguments);
}

// The column at which each of a table line's cells ends, found by the
// header's words: the table pads every cell to its column's width.
std::size_t cellEnd(const std::string& header, const std::string& name) {
    // The result is one past the word's last letter: in "  ID  STATE", STATE starts at 6 and ends
    // at 11. It marks a cell's right edge only in a right-aligned column, which is why it is used
    // for SAVED and SIZE alone.
    return header.find(name) + name.size();
}

TEST(SessionList, NothingToListSaysSoOrPrintsAnEmptyArray) {
    SessionFolders folders;
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // With --json the answer is an empty array whichever filter is set, so a reader can parse the
    // output in every case. The two sentences differ so that a filtered list does not claim there
    // are no sessions at all.
    const Case empty[] = {
        {{}, "No sessions yet.\n"},
        {{"--interrupted"}, "No interrupted sessions.\n"},
        {{"--json"}, "[]\n"},
        {{"--interrupted", "--json"}, "[]\n"},
    };
    // A folder that does not exist counts as an empty one: status 0 and nothing on standard error.
    for (const fs::path& root : {folders.sessions(), folders.path() / "missing"}) {
        for (const auto& c : empty) {
            const ToolRun run = listIn(root, c.options);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, c.out) << root << " " << c.options.size();
            EXPECT_EQ(run.err, "");
        }
    }
    // Without --directory the sessions folder is listed.
    EXPECT_EQ(runMurmel({"session", "list"}, folders.environment()).out, "No sessions yet.\n");

    // Finished meetings only: nothing is interrupted.
    folders.finished();
    // The folder now holds a session, but the filter leaves none. The message must follow from the
    // filtered list, otherwise a table with only a header would be printed.
    EXPECT_EQ(listIn(folders.sessions(), {"--interrupted"}).out, "No interrupted sessions.\n");
    EXPECT_EQ(listIn(folders.sessions(), {"--interrupted", "--json"}).out, "[]\n");
}

TEST(SessionList, InterruptedKeepsOnlyTheSessionsWhoseRecorderStopped) {
    SessionFolders folders;
    const BuiltSession done = folders.finished({.name = "Done"});
    const BuiltSession stopped = folders.interrupted({.name = "Cut off", .seconds = 2});
    // Puts the finished meeting well in the past, so the interrupted one is certain to be row 0.
    // Built moments apart, the two would have no dependable order.
    SessionFolders::backDate(done.folder, dateFromUnixSeconds(1'600'000'000));

    const ToolRun all = listIn(folders.sessions(), {"--json"});
    ASSERT_EQ(all.status, 0) << all.err;
    const json rows = AurenJSON::parse(all.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], stopped.id);
    EXPECT_EQ(rows[1]["id"], done.id);

    const ToolRun interrupted = listIn(folders.sessions(), {"--interrupted", "--json"});
    ASSERT_EQ(interrupted.status, 0) << interrupted.err;
    EXPECT_EQ(interrupted.err, "");
    const json kept = AurenJSON::parse(interrupted.out);
    ASSERT_EQ(kept.size(), 1u);
    // The whole row is compared, so filtering may drop rows but must not change what a kept row
    // says.
    EXPECT_EQ(kept[0], rows[0]);
    EXPECT_EQ(kept[0]["state"], "interrupted");
    EXPECT_EQ(kept[0]["name"], "Cut off");
    EXPECT_EQ(kept[0]["savedSeconds"], 2.0);
    EXPECT_EQ(kept[0]["chunkCount"], 2);

    const auto lines = linesOf(listIn(folders.sessions(), {"--interrupted"}).out);
    ASSERT_EQ(lines.size(), 2u);
    // Two spaces indent the row and two separate its cells. No padding shows here, because
    // "interrupted" and "0:00:02" are both longer than their headers STATE and SAVED.
    EXPECT_TRUE(lines[1].starts_with("  " + stopped.id + "  interrupted  0:00:02  ")) << lines[1];
}

TEST(SessionList, TheJSONCarriesASummaryProblemOnlyForANewerSummary) {
    SessionFolders folders;
    const BuiltSession newer = folders.finished({.name = "Newer"});
    const BuiltSession damaged = folders.finished({.name = "Damaged"});
    // This summary is readable JSON with a higher schemaVersion, so it is reported. The next one
    // stops inside a string and cannot be parsed, so it is passed over without a problem entry.
    testsupport::writeFile(newer.folder / "summary.json", R"({"schemaVersion": 2, "title": "From later"})");
    testsupport::writeFile(damaged.folder / "summary.json", R"({"schemaVersion": 1, "title": "Torn)");

    const ToolRun run = listIn(folders.sessions(), {"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Rows are looked up by ID because neither folder is back-dated, so their order is not part of
    // this test.
    std::map<std::string, json> byID;
    for (const json& row : AurenJSON::parse(run.out)) byID[row["id"]] = row;
    ASSERT_EQ(byID.size(), 2u);
    // The default "" turns a missing key into a failed comparison instead of an exception.
    EXPECT_EQ(byID[newer.id].value("summaryProblem", ""), "summary.json was written by a newer version of Murmel.");
    EXPECT_FALSE(byID[damaged.id].contains("summaryProblem")) << "a damaged summary counts as none";
    EXPECT_EQ(byID[damaged.id]["name"], "Damaged");
}

TEST(SessionList, SizesInDecimalUnits) {
    // Values under 10 of a unit get one decimal and larger ones none, judged after rounding: 9949
    // is 9.9 KB, but 9950 would round to 10.0 and so reads 10 KB. In the same way 999'499 stays
    // 999 KB, while 999'500 would round to 1000 KB and moves up to 1.0 MB. Negative counts read as
    // zero, and TB is the last unit, so 1500 TB goes no higher.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0 B"},           {0, "0 B"},           {999, "999 B"},
        {1000, "1.0 KB"},      {9949, "9.9 KB"},     {9950, "10 KB"},
        {999'499, "999 KB"},   {999'500, "1.0 MB"},  {1'234'567, "1.2 MB"},
        {12'345'678, "12 MB"}, {999'500'000, "1.0 GB"}, {999'500'000'000, "1.0 TB"},
        {1'500'000'000'000'000, "1500 TB"},
    };
    const auto check = [&](const std::string& locale) {
        for (const auto& [bytes, text] : cases) EXPECT_EQ(SessionList::size(bytes), text) << bytes << " " << locale;
    };
    check("C");

    // A process that took a locale whose decimal mark is a comma still gets
    // a full stop.
    const testsupport::TemporaryFolder locales;
    // Builds the German locale into a folder of the test's own, so the test does not need it
    // installed. Where it cannot be built the rest is skipped, after the "C" cases have already
    // been checked.
    const ToolRun made = testsupport::runProgram("/usr/bin/localedef",
                                                 {"-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()});
    if (made.status != 0) GTEST_SKIP() << "no German locale can be made here: " << made.err;
    // LOCPATH tells the C library where to look for compiled locales, so it has to be set before
    // setlocale is called.
    const testsupport::EnvironmentScope path("LOCPATH", locales.path().string());
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    // Shows that the locale really changes printf output. Without this, the second check could
    // pass merely because nothing had changed.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string printed = probe;
    check("de_DE.UTF-8");
    // The locale belongs to the whole process, so it is put back before the test ends; later tests
    // in this process would otherwise format numbers with a comma. The probe text was copied
    // earlier and is compared only after this.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(printed, "1,5") << "the locale was not in effect";
}

TEST(SessionList, ARowShowsTheClockTheSizeTheSpeakerWordAndTheNameOnOneLine) {
    SessionSummary session;
    session.id = "ID";
    session.state = SessionState::transcriptionIncomplete;
    // 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds. The fraction is dropped, not rounded,
    // which gives 1:02:05.
    session.savedSeconds = 3725.9;
    session.bytes = 1'234'567;
    session.speakerState = SpeakerLabelState::notLabelled;
    // A line break in a name would split the table row, so a run of white space becomes one space:
    // the two tabs before "c" leave a single one.
    session.name = "a\nb\t\tc";
    EXPECT_EQ(SessionList::row(session), (std::vector<std::string>{"ID", "transcriptionIncomplete", "1:02:05",
                                                                   "1.2 MB", "not labelled", "a b c"}));
    // Hours are neither turned into days nor held to two digits.
    session.savedSeconds = 100 * 3600;
    EXPECT_EQ(SessionList::row(session)[2], "100:00:00");
    // savedSeconds still holds 100 hours here, so the deleted flag must win over the saved time.
    session.audioDeleted = true;
    EXPECT_EQ(SessionList::row(session)[2], "deleted");

    // Two states do not read like their names: running is shown as "labelling", and notLabelled as
    // two words.
    const std::pair<SpeakerLabelState, const char*> words[] = {
        {SpeakerLabelState::none, "none"},
        {SpeakerLabelState::running, "labelling"},
        {SpeakerLabelState::labelled, "labelled"},
        {SpeakerLabelState::notLabelled, "not labelled"},
        {SpeakerLabelState::failed, "failed"},
        {SpeakerLabelState::interrupted, "interrupted"},
        {SpeakerLabelState::unreadable, "unreadable"},
    };
    for (const auto& [state, word] : words) EXPECT_EQ(SessionList::speakerWord(state), word) << word;
}

TEST(SessionList, TheTableOfBuiltFoldersNewestFirstAlignedWithoutTrailingSpaces) {
    SessionFolders folders;
    const BuiltSession labelled = folders.labelled({.seconds = 2});
    SessionFolders::backDate(labelled.folder, dateFromUnixSeconds(1'600'000'000));
    // The break, the tabs and the space at the end must all go: the row is expected to end in
    // "Plan review Q3". NAME is the last column, so a space kept here would show up as a trailing
    // space on the line.
    const BuiltSession named = folders.finished({.name = "Plan\nreview\t\tQ3 "});
    SessionFolders::backDate(named.folder, dateFromUnixSeconds(1'650'000'000));
    const BuiltSession stopped = folders.interrupted({.seconds = 40});
    SessionFolders::backDate(stopped.folder, dateFromUnixSeconds(1'700'000'000));
    const BuiltSession damaged = folders.damaged({.seconds = 1});
    SessionFolders::appendUnreadableJournalLines(damaged.folder, 2);  // a damaged session's journal is not read

    const ToolRun run = listIn(folders.sessions());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = linesOf(run.out);
    // One header line and one line for each of the four folders; the damaged one is listed too.
    ASSERT_EQ(lines.size(), 5u) << run.out;
    const std::string& header = lines[0];
    EXPECT_TRUE(header.starts_with("  ID  ")) << header;
    EXPECT_TRUE(header.ends_with("  NAME")) << header;
    std::map<std::string, std::size_t> starts;
    // Where STATE, SPEAKERS and NAME begin is also where their cells begin, as those columns are
    // left-aligned. For SAVED and SIZE the start serves only to check the column order.
    for (const std::string word : {"STATE", "SAVED", "SIZE", "SPEAKERS", "NAME"}) starts[word] = header.find(word);
    EXPECT_LT(starts["STATE"], starts["SAVED"]);
    EXPECT_LT(starts["SAVED"], starts["SIZE"]);
    EXPECT_LT(starts["SIZE"], starts["SPEAKERS"]);
    EXPECT_LT(starts["SPEAKERS"], starts["NAME"]);

    // The damaged folder's time is its own (now); then the back-dated meetings.
    struct Shown {
        std::string id, state, saved, speakers, name;
    };
    // Rows are in the expected order, the reverse of the order they were built in. The damaged
    // session was built with one second of audio but lists 0:00:00, and its folder's name stands
    // in for the meeting's name.
    const std::vector<Shown> shown{
        {damaged.id, "damaged", "0:00:00", "none", damaged.id + ".auren"},
        {stopped.id, "interrupted", "0:00:40", "none", "Standup"},
        {named.id, "complete", "0:00:00", "none", "Plan review Q3"},
        {labelled.id, "complete", "0:00:02", "labelled", "Standup"},
    };
    std::set<std::string> sizes;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const std::string& line = lines[index + 1];
        const Shown& expected = shown[index];
        EXPECT_EQ(line.back() == ' ', false) << "'" << line << "'";
        EXPECT_EQ(line.substr(2, expected.id.size()), expected.id) << line;
        // The space after the word is compared as well, so a longer word that merely starts with
        // the expected one does not pass.
        EXPECT_EQ(line.substr(starts["STATE"], expected.state.size() + 1), expected.state + " ") << line;
        // SAVED and SIZE end where their headers end, right-aligned.
        const std::size_t savedEnd = cellEnd(header, "SAVED");
        // The text is measured back from the column's right edge: "0:00:40" has 7 characters, so
        // it starts 7 before savedEnd. The 2 extra characters are the gap before SIZE.
        EXPECT_EQ(line.substr(savedEnd - expected.saved.size(), expected.saved.size() + 2), expected.saved + "  ")
            << line;
        const std::size_t sizeEnd = cellEnd(header, "SIZE");
        // A size has a single space inside it, as in "1.2 MB", so the last double space before the
        // right edge is where the cell's text begins.
        const std::size_t sizeStart = line.rfind("  ", sizeEnd - 1) + 2;
        // For a blank cell the start would land past the end, and the unsigned length on the next
        // line would wrap around. The assertion stops the test first.
        ASSERT_LT(sizeStart, sizeEnd) << line;
        const std::string size = line.substr(sizeStart, sizeEnd - sizeStart);
        EXPECT_TRUE(size.ends_with(" B") || size.ends_with(" KB") || size.ends_with(" MB")) << line;
        sizes.insert(size);
        EXPECT_EQ(line.substr(starts["SPEAKERS"], expected.speakers.size() + 1), expected.speakers + " ") << line;
        EXPECT_EQ(line.substr(starts["NAME"]), expected.name) << line;
    }
    // If every size had the same text, the right-alignment check above would prove little, so at
    // least two different ones are required.
    EXPECT_GT(sizes.size(), 1u) << "sizes of different lengths line up on their right edge";
}

// postprocess.json of `session` ended in `state` with `message`, naming `runID`.
void writeRecord(const BuiltSession& session, const PostProcessingState& state, const std::string& message,
                 std::optional<std::string> runID = std::nullopt) {
    // In this file a failed record leaves runID unset, while a succeeded one names the run that
    // made the labels.
    PostProcessingRecord record;
    record.sessionID = session.id;
    record.state = state;
    record.runID = std::move(runID);
    record.message = message;
    record.startedAt = dateFromUnixSeconds(1'700'000'000);
    record.updatedAt = record.startedAt;
    testsupport::writeFile(SessionPaths::postprocess(session.folder), AurenJSON::encode(record, true));
}

TEST(SessionList, AMeetingWhoseAudioWasDeletedShowsNoSavedAudio) {
    const SessionFolders folders;
    const BuiltSession meeting = folders.finished({.seconds = 3});
    // The real delete command removes the audio, so this covers what it leaves on disk as well as
    // how the list reads it. Both commands get the same environment, because delete is given only
    // an ID and has to find the meeting there.
    const ToolRun deleted =
        runMurmel({"session", "delete", meeting.id, "--audio-only", "--yes"}, folders.environment());
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    const ToolRun listed = runMurmel({"session", "list"}, folders.environment());
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    // The spaces around the word require a cell of its own, and the next check makes sure the old
    // three seconds are not shown beside it.
    EXPECT_NE(lines[1].find(" deleted "), std::string::npos) << listed.out;
    EXPECT_EQ(lines[1].find("0:00:03"), std::string::npos) << listed.out;
}

// The state a meeting lists once a final transcript was made from its saved
// audio, whatever status the recorder left: the final transcript (and the
// word fixes made on it) holds all of it.
TEST(SessionList, AFinalTranscriptOfAllTheAudioMakesTheStateComplete) {
    struct Case {
        const char* name;
        std::string status;
        bool live;      // the recorder saved a live transcript
        bool final;     // a final transcript was made from the saved audio
        bool fixed;     // its words were fixed since, the fixed revision current
        bool liveLast;  // a revision not made from the final transcript is current again
        std::string state;
    } cases[] = {
        {"cut short, live only", "transcriptionIncomplete", true, false, false, false, "transcriptionIncomplete"},
        {"cut short, then a final transcript", "transcriptionIncomplete", true, true, false, false, "complete"},
        {"recorded only, then a final transcript", "audioOnly", false, true, false, false, "complete"},
        {"recorded only, without one", "audioOnly", false, false, false, false, "audioOnly"},
        {"a final transcript with fixed words", "transcriptionIncomplete", true, true, true, false, "complete"},
        {"a later revision of other words", "transcriptionIncomplete", true, true, false, true,
         "transcriptionIncomplete"},
        {"failed stays failed", "failed", true, true, false, false, "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionFolders folders;
        MeetingRequest request{.seconds = 3};
        if (c.live) request.transcript = testsupport::helloTranscript(0.2, 1.8);
        const auto archive = folders.recording(request);
        // Saves another revision of the transcript while the archive is still open. The order of
        // calls below matters, since the revision saved last is the current one.
        const auto revision = [&](const std::string& id, const char* engine) {
            Transcript transcript = testsupport::helloTranscript(0.2, 2.8);
            transcript.id = id;
            transcript.engine = engine;
            archive->saveTranscript(transcript, false);
        };
        if (c.final) {
            revision("F1", "whisper:base");
            // The event ties the final transcript to what it was made from: the live transcript
            // R1, or nothing when the meeting was only recorded.
            archive->recordEvent("deepTranscribed", {{"transcriptID", "F1"}, {"base", c.live ? "R1" : ""}});
        }
        if (c.fixed) {
            revision("W1", "whisper:base");
            // W1 names F1 as its base, which links the fixed words back to the final transcript.
            // R2, saved below, gets no such event, and its case is expected to stay
            // transcriptionIncomplete.
            archive->recordEvent("wordsFixed", {{"transcriptID", "W1"}, {"base", "F1"}});
        }
        if (c.liveLast) revision("R2", "speech");
        archive->finish(c.status, false);

        const ToolRun listed = listIn(folders.sessions(), {"--json"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const json rows = json::parse(listed.out);
        ASSERT_EQ(rows.size(), 1u) << listed.out;
        EXPECT_EQ(rows[0].at("state"), c.state);
        // The recorder's own status is still reported unchanged beside the state, so a meeting can
        // list as complete while its manifestStatus says transcriptionIncomplete.
        EXPECT_EQ(rows[0].at("manifestStatus"), c.status);
        const ToolRun table = listIn(folders.sessions());
        ASSERT_EQ(linesOf(table.out).size(), 2u) << table.out;
        // The double spaces matter: "transcriptionIncomplete" contains "complete", so a search for
        // the bare word would also match the wrong state.
        EXPECT_NE(linesOf(table.out)[1].find("  " + c.state + "  "), std::string::npos) << table.out;
    }
}

TEST(SessionList, TheSpeakerWordSaysWhatTheLabelsAreAfterTheLastRun) {
    SessionFolders folders;
    // Labelled with nothing said: the run labels no turn.
    Transcript silent = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
    silent.segments.clear();
    const BuiltSession noWords = folders.finished({.name = "Silent", .transcript = silent});
    // Starts from a full run and empties it, so only the turns and speakers are missing. The run
    // counts as succeeded, yet the expected word is "no words", not "labelled".
    DiarizationRun empty = testsupport::threeTurnRun(noWords.id, testsupport::labelledSessionMade, {"S1", "S2", "S1"});
    empty.turns.clear();
    empty.speakers.clear();
    testsupport::writeHeadRun(empty, noWords.folder, testsupport::labelledSessionMade);
    writeRecord(noWords, PostProcessingState::succeeded, "The transcript has no words to label.", empty.id);
    // A later run cancelled (deep-transcribe stopped with Ctrl-C), or failed,
    // over the labels of an earlier one.
    const BuiltSession cancelled = folders.labelled({.name = "Cancelled"});
    // This record and the next both have the state failed and no run ID, over folders labelled
    // alike; what tells them apart is the message. A cancelled run leaves the earlier labels
    // standing, while a real failure is shown as one.
    writeRecord(cancelled, PostProcessingState::failed, "Post-processing was cancelled.");
    const BuiltSession failed = folders.labelled({.name = "Failed"});
    writeRecord(failed, PostProcessingState::failed, "The speaker models could not be loaded.");
    const BuiltSession labelled = folders.labelled({.name = "Labelled"});
    writeRecord(labelled, PostProcessingState::succeeded, "Labelled 2 speakers in 3 turns.", "R1");

    const ToolRun run = listIn(folders.sessions());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    const std::size_t speakers = lines[0].find("SPEAKERS");
    const std::size_t name = lines[0].find("NAME");
    const struct {
        BuiltSession session;
        std::string word;
    } cases[] = {{noWords, "no words"}, {cancelled, "labelled"}, {failed, "failed"}, {labelled, "labelled"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Rows are found by ID, since these folders are not back-dated and their order is not
        // fixed.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.starts_with("  " + c.session.id + " "); });
        ASSERT_NE(line, lines.end()) << run.out;
        std::string cell = line->substr(speakers, name - speakers);
        // Removes the padding and the gap before NAME. For a blank cell the search gives npos, and
        // adding 1 makes it 0, so the whole cell is erased.
        cell.erase(cell.find_last_not_of(' ') + 1);
        EXPECT_EQ(cell, c.word) << *line;
    }
}

TEST(SessionList, JournalNotesFollowTheTableOrTheJSONOnStandardError) {
    SessionFolders folders;
    const BuiltSession two = folders.finished({.name = "Two"});
    SessionFolders::appendUnreadableJournalLines(two.folder, 2);
    SessionFolders::backDate(two.folder, dateFromUnixSeconds(1'650'000'000));
    const BuiltSession one = folders.finished({.name = "One"});
    SessionFolders::appendUnreadableJournalLines(one.folder, 1);
    SessionFolders::backDate(one.folder, dateFromUnixSeconds(1'600'000'000));
    const BuiltSession clean = folders.finished({.name = "Clean"});
    // An unreadable journal adds no note and no error.
    const BuiltSession unreadable = folders.finished({.name = "Unreadable"});
    // A directory in the journal's place exists but cannot be read as a file, whoever runs the
    // test.
    fs::remove(SessionPaths::events(unreadable.folder));
    fs::create_directory(SessionPaths::events(unreadable.folder));
    const std::vector<std::string> notes{two.id + ": 2 unreadable journal lines were skipped.",
                                         one.id + ": 1 unreadable journal line was skipped."};

    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        const ToolRun run = listIn(folders.sessions(), options);
        ASSERT_EQ(run.status, 0) << run.err;
        // All of standard error is compared, so the clean session and the unreadable journal must
        // add nothing. The notes follow the list: "Two" is dated later than "One" and comes first.
        EXPECT_EQ(linesOf(run.err), notes) << options.size();

        const ToolRun both = listInterleaved(folders.sessions(), options);
        ASSERT_EQ(both.status, 0) << both.out;
        // The listing must be complete before the first note. Standard output to a pipe is
        // normally buffered and standard error is not, so notes written before a flush would
        // arrive ahead of the table.
        EXPECT_EQ(both.out, run.out + notes[0] + "\n" + notes[1] + "\n");
    }
    const ToolRun interrupted = listIn(folders.sessions(), {"--interrupted"});
    EXPECT_EQ(interrupted.out, "No interrupted sessions.\n");
    EXPECT_EQ(interrupted.err, "") << "only the listed sessions' journals are read";
    (void)clean;
}

// Enough sessions for the journals to be read on several threads.
TEST(SessionList, TheNotesOfManySessionsKeepTheListingsOrder) {
    SessionFolders folders;
    // Derived from the constant, so the list stays several threads' shares long when the constant
    // changes.
    const std::size_t count = 3 * SessionList::journalsPerThread + 5;
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < count; ++index) {
        const BuiltSession built = folders.finished({.name = "Meeting " + std::to_string(index)});
        // Newest first: the last one built is listed first.
        SessionFolders::backDate(built.folder, dateFromUnixSeconds(1'600'000'000 + static_cast<std::int64_t>(index)));
        const int lines = static_cast<int>(index % 3);
        // Each kind of session recurs through the list. Of indexes 0 to 6, 1 and 4 get one bad
        // line, 2 and 5 get two, 0 and 6 none, and 3 is damaged. Inserting at the front turns
        // build order into list order, so their notes are expected as 5, 4, 2, 1.
        if (index % 7 == 3) {
            testsupport::writeFile(SessionPaths::manifest(built.folder), "{");  // damaged: its journal is not read
            SessionFolders::appendUnreadableJournalLines(built.folder, 1);
            continue;
        }
        SessionFolders::appendUnreadableJournalLines(built.folder, lines);
        if (lines == 1) expected.insert(expected.begin(), built.id + ": 1 unreadable journal line was skipped.");
        if (lines == 2) expected.insert(expected.begin(), built.id + ": 2 unreadable journal lines were skipped.");
    }
    SessionList::Request request;
    request.root = folders.sessions();
    // system_clock's own precision differs between platforms, so the time is cast to nanoseconds
    // explicitly.
    request.now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const SessionList::Printout printout = SessionList::listing(request, testsupport::testEnv());
    EXPECT_EQ(printout.notes, expected);
    // Damaged sessions give no note but still have a row; the extra line is the header.
    EXPECT_EQ(linesOf(printout.output).size(), count + 1);
    request.json = true;
    EXPECT_EQ(SessionList::listing(request, testsupport::testEnv()).notes, expected);
}

TEST(SessionList, HelpAndRefusedOptions) {
    const ToolRun help = runMurmel({"session", "list", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // Help is wrapped to the terminal: its words, one space apart.
    std::string words;
    // Turns each run of spaces and line breaks into one space and drops leading ones, so "--json
    // Print the" followed by an indented "sessions" still matches wherever the line was broken.
    for (const char c : help.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) words += c;
        if (blank && !words.empty() && words.back() != ' ') words += ' ';
    }
    for (const std::string& text : std::vector<std::string>{
             "List sessions, newest first, with their state, saved audio, size, and speaker labels.",
          "--directory <path>", "Session folder (default: AUREN_DATA_DIR or ~/.local/share/Auren/Sessions).",
          "--interrupted Only sessions whose recorder stopped unexpectedly.", "--json Print the sessions as JSON.",
          SessionList::discussion()}) {
        EXPECT_NE(words.find(text), std::string::npos) << text << "\n" << help.out;
    }

    // The byte E9 opens a three-byte UTF-8 sequence, and nothing follows it here, so the path is
    // not valid UTF-8. It is refused with the same status as the surplus argument below, before
    // anything is listed.
    const ToolRun notUTF8 = runMurmel({"session", "list", "--directory", "/tmp/caf\xe9"});
    EXPECT_EQ(notUTF8.status, 64);
    EXPECT_EQ(notUTF8.out, "");
    EXPECT_TRUE(notUTF8.err.starts_with("Error: --directory must be a UTF-8 path.\n")) << notUTF8.err;
    EXPECT_EQ(runMurmel({"session", "list", "extra"}).status, 64);
}

}  // namespace SessionListTests
}  // namespace auren
