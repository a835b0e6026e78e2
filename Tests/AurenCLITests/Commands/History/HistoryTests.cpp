/*
 * Runs the list, rerun and clear actions of `murmel history` on a scratch history, checking exit
 * status, output and errors, and calls the text helpers behind them directly. HistoryHome joins
 * the two sides: a test appends records through the history store, and the tool finds the same
 * file through AUREN_SUPPORT_DIR. A test that touches a history makes its own home, so only the
 * constants are shared between tests. Within a test the order of steps matters, because later runs
 * see what earlier appends, updates and clears left behind.
 */
#include "AurenCLI/Commands/History/HistoryList.hpp"
#include "AurenCLI/Commands/History/HistoryRerun.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace HistoryTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::ToolRun;

const Date march5 = dateFromUnixSeconds(1709647629);  // 2024-03-05 14:07:09 UTC, 09:07 in Toronto
// Exactly 60 characters, the longest text the listing shows whole; adding one more character
// forces the cut to 59 and an ellipsis.
const std::string sixty = "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij";

// A scratch support folder, a history written by the history store in it,
// and `murmel history` run on it in Toronto's time zone.
struct HistoryHome {
    testsupport::TemporaryFolder folder;

    // Must stay the History folder inside the AUREN_SUPPORT_DIR that environment() gives, or the
    // store and the tool would work on different files.
    fs::path historyFolder() const { return folder / "Support" / "History"; }
    fs::path historyFile() const { return historyFolder() / "dictations.jsonl"; }

    // Builds a new store object on each call; what the calls have in common is the folder on disk,
    // not memory.
    DictationHistoryStore store() const {
        return DictationHistoryStore(historyFolder(), testsupport::testEnv());
    }

    // Points every folder variable and HOME into the scratch folder, so a run does not pick up the
    // user's own history or settings. The fixed TZ is what turns 14:07 UTC into the 09:07 that the
    // tables expect.
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_SUPPORT_DIR", (folder / "Support").string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CONFIG_HOME", (folder / "config").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"HOME", (folder / "home").string()},
                {"TZ", "America/Toronto"},
                {"LANG", "en_US.UTF-8"}};
    }

    // Takes the arguments by value because it puts the command name in front of them; the caller's
    // own list stays as it was, and the validation test reads its first element after the run.
    ToolRun history(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "history");
        return testsupport::runMurmel(arguments, environment());
    }

    // The app's settings file.
    void settings(const nlohmann::json& values) const {
        // The path follows XDG_CONFIG_HOME from environment(), so both have to change together.
        fs::create_directories(folder / "config" / "Auren");
        testsupport::writeFile(folder / "config" / "Auren" / "defaults.json", values.dump());
    }

    // Appends raw lines to the history file.
    void appendLines(const std::string& lines) const {
        // The folder may not exist yet when nothing has been appended through the store.
        fs::create_directories(historyFolder());
        // Nothing is added between or after the lines, so a caller ends each line with its own
        // newline to keep the next record on a separate line.
        testsupport::writeFile(historyFile(), testsupport::readFile(historyFile()) + lines);
    }

    // A missing file gives nullopt and an empty one gives an empty string, so comparing two
    // results also notices a file that was created or deleted.
    std::optional<std::string> historyBytes() const {
        if (!fs::exists(historyFile())) return std::nullopt;
        return testsupport::readFile(historyFile());
    }
};

DictationRecord record(Date date, std::optional<std::string> app, std::string language, std::string text,
                       DictationRecord::OutcomeKind kind = DictationRecord::OutcomeKind::inserted) {
    // The text serves as both what was heard and what was written, so it is copied rather than
    // moved. No audio is set: a record made here counts as one whose audio was never kept.
    DictationRecord made({.id = UUID::random(),
                          .date = date,
                          .app = std::move(app),
                          .language = std::move(language),
                          .text = text,
                          .heard = text,
                          .seconds = 1.5});
    // The outcome is set after construction, which leaves the other outcome fields as the record's
    // constructor made them.
    made.outcome.kind = kind;
    return made;
}

// A line with a readable id and date but schema version 2, which the tool counts as recorded by a
// newer Murmel instead of as unreadable. It has no newline at its end; callers add one.
std::string newerLine() {
    return R"({"schemaVersion":2,"id":")" + UUID::random().uuidString() + R"(","date":")" +
           ISO8601::format(march5) + R"(","future":true})";
}

TEST(HistoryText, OneLineAndPreviewKeepSpacesAndCountCharacters) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string preview;
    } cases[] = {
        {sixty, 60, sixty},
        {sixty + "k", 60, sixty.substr(0, 59) + "\u2026"},
        {"one\ntwo\tthree", 60, "one two three"},
        {"two  spaces", 60, "two  spaces"},
        {"break\n\nthen blank\r\n", 60, "break then blank"},
        {"\u2028\u2029\x0B\x0C\u0085", 60, ""},
        // Characters, not bytes or code points: é as e and a combining accent.
        {"cafe\u0301 cafe\u0301", 6, "cafe\u0301 \u2026"},
        {"cafe\u0301", 4, "cafe\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HistoryList::preview(c.text, c.limit), c.preview);
    }
}

// Builds a report by hand, so the layout is checked without audio or a recognizer.
TEST(HistoryRerunLines, TheHeadingShowsTheLanguageThenAndTheLastLineTheStepsThatDiffer) {
    using Step = DictationRerunReport::Step;
    DictationRerunReport report;
    report.id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    report.date = march5;
    report.languageThen = "en-US";
    report.languageNow = "fr-FR";
    // The two sides differ only in a line break against a space, which must come out as "same
    // words" with the break shown as a space.
    report.heard = DictationRerunReport::Comparison("bonjour tout\nle monde", "bonjour tout le monde");
    report.written = DictationRerunReport::Comparison("Bonjour.", "Bonsoir.");
    for (const Step step : {Step::recognizer, Step::fillers, Step::corrections, Step::spokenCode, Step::aiFix}) {
        report.steps.emplace_back(step, step != Step::aiFix, "a", "a", std::nullopt);
    }
    // Set by hand, although each step above holds the same two texts, so the closing line is seen
    // to follow this list.
    report.changedBy = {Step::recognizer, Step::aiFix};
    const auto lines = HistoryRerun::lines(report);
    // 17 lines: the heading, a blank, eight for the two comparisons, "Steps now", five steps and
    // the closing line. The check has to stop the test, because the indexes below rely on it.
    ASSERT_EQ(lines.size(), 17u);
    // No app and no audio length: neither part; the stored language in parentheses.
    EXPECT_EQ(lines[0], "Dictation E621E1F8-C36C-495A-93FC-0C247A3E6E5F \u00B7 " + HistoryList::dateText(march5) +
                            " \u00B7 fr-FR (then en-US)");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 10),
              (std::vector<std::string>{"As heard", "  then: bonjour tout le monde", "  now:  bonjour tout le monde",
                                        "  same words", "As written", "  then: Bonjour.", "  now:  Bonsoir.",
                                        "  changes: " + WordDiff::describe(report.written.changes, 20)}));
    EXPECT_TRUE(report.written.changed);
    EXPECT_EQ(lines[10], "Steps now");
    EXPECT_EQ(lines[15], "  " + report.steps[4].summary());
    EXPECT_EQ(lines[16], "Different from then: Recognizer, Local model");

    // Now each optional part of the heading is present: the line break in the app's name becomes a
    // space, 12.26 is rounded to 12.3, and equal languages drop the "(then ...)" part.
    report.app = "Text\nEditor";
    report.audioSeconds = 12.26;
    report.languageThen = "fr-FR";
    EXPECT_EQ(HistoryRerun::lines(report)[0], "Dictation E621E1F8-C36C-495A-93FC-0C247A3E6E5F \u00B7 " +
                                                  HistoryList::dateText(march5) +
                                                  " \u00B7 Text Editor \u00B7 fr-FR \u00B7 12.3 s of audio");
}

TEST(HistoryList, TheTableIsNewestFirstInFileOrderWithNotesOnWhatIsLeftOut) {
    const HistoryHome home;
    // An empty history is a normal result: exit status 0, a sentence for people and an empty array
    // for programs.
    const ToolRun empty = home.history({"list"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "No dictations in the history.\n");
    EXPECT_EQ(empty.err, "");
    EXPECT_EQ(home.history({"list", "--json"}).out, "[]\n");

    const auto store = home.store();
    // One character over the limit, so its row must end in an ellipsis.
    store.append(record(march5, "gedit", "en-US", sixty + "k"));
    // Puts one newer record and two unreadable lines between good ones. The last is valid JSON of
    // a known version but has none of a record's other fields, so it counts as unreadable too.
    home.appendLines(newerLine() + "\nnot a record\n{\"schemaVersion\":1}\n");
    // Equal dates: the later in the file is listed first.
    store.append(record(march5, std::nullopt, "fr-CA", "short", DictationRecord::OutcomeKind::needsCopy));
    // A minute later than the others, so it leads by date. The break in the app's name must not
    // split the row.
    store.append(record(march5 + std::chrono::minutes(1), "Line\nBreak", "en-US", sixty,
                        DictationRecord::OutcomeKind::typed));

    // The counts follow from the three raw lines above, and cover both the singular and the plural
    // wording.
    const std::string notes =
        "Note: 1 dictation was recorded by a newer Murmel and is not shown.\nNote: 2 unreadable lines were skipped.\n";
    const ToolRun listed = home.history({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(linesOf(listed.out),
              (std::vector<std::string>{
                  "  DATE              APP         RESULT     LANGUAGE  TEXT",
                  "  2024-03-05 09:08  Line Break  typed      en-US     " + sixty,
                  "  2024-03-05 09:07  \u2014           needsCopy  fr-CA     short",
                  "  2024-03-05 09:07  gedit       inserted   en-US     " + sixty.substr(0, 59) + "\u2026",
              }));
    EXPECT_EQ(listed.err, notes);

    // The notes count the whole file, not only the rows shown.
    const ToolRun newest = home.history({"list", "--limit", "1"});
    EXPECT_EQ(newest.status, 0);
    // Stops the test before the second line is read by index.
    ASSERT_EQ(linesOf(newest.out).size(), 2u);
    // Column widths come from the rows shown: without the needsCopy row, RESULT is only as wide as
    // its heading, so "typed" is followed by three spaces instead of six.
    EXPECT_EQ(linesOf(newest.out)[1], "  2024-03-05 09:08  Line Break  typed   en-US     " + sixty);
    EXPECT_EQ(newest.err, notes);
}

TEST(HistoryList, TheJSONHoldsTheRecordsAsStoredNewestFirst) {
    const HistoryHome home;
    const auto store = home.store();
    const auto older = record(march5, std::nullopt, "en-US", "first/second");
    const auto newer = record(march5 + std::chrono::hours(1), "gedit", "en-US", "third");
    store.append(older);
    store.append(newer);
    // A limit above the number of records is no error; both come back.
    const ToolRun run = home.history({"list", "--json", "--limit", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Looks at the raw output, because parsing would turn an escaped slash back into a plain one
    // and hide the difference.
    EXPECT_NE(run.out.find("\"first/second\""), std::string::npos) << "slashes are not escaped";
    const auto listed = nlohmann::json::parse(run.out);
    ASSERT_EQ(listed.size(), 2u);
    // Compares whole objects, so a field that the listing dropped, added or reformatted would show
    // up here.
    EXPECT_EQ(listed[0], nlohmann::json(newer));
    EXPECT_EQ(listed[1], nlohmann::json(older));
    // A record without an app leaves the key out instead of writing null.
    EXPECT_FALSE(listed[1].contains("app"));
    EXPECT_EQ(listed[0].at("id"), newer.id.uuidString());
}

TEST(HistoryValidation, EachRefusalIsAUsageErrorThatReadsAndChangesNothing) {
    const HistoryHome home;
    // Gives the refused commands something to lose; with an empty history an unwanted clear could
    // go unnoticed.
    home.store().append(record(march5, "gedit", "en-US", "kept"));
    const auto before = home.historyBytes();
    // The span cases cover zero, a negative number, a missing unit, a missing number and an
    // unknown unit. The last case ends in a lone 0xE9 byte, which is not valid UTF-8.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"list", "--limit", "0"}, "--limit must be at least 1."},
        {{"list", "--limit", "-3"}, "--limit must be at least 1."},
        {{"clear"}, "Clearing deletes every dictation in the history; pass --yes to confirm."},
        {{"rerun"}, "Give a dictation's ID, latest, or --all."},
        {{"rerun", "latest", "--all"}, "Give a dictation or --all, not both."},
        {{"rerun", "latest", "--since", "2h"}, "--since goes with --all."},
        {{"rerun", "--all", "--since", "0h"}, "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w."},
        {{"rerun", "--all", "--since", "-2h"}, "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w."},
        {{"rerun", "--all", "--since", "12"}, "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w."},
        {{"rerun", "--all", "--since", "h"}, "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w."},
        {{"rerun", "--all", "--since", "3y"}, "--since takes a number and m, h, d, or w: 90m, 12h, 7d, 2w."},
        {{"rerun", "latest", "--language", " \t "}, "--language must not be empty."},
        {{"rerun", "caf\xE9"}, "<dictation> must be UTF-8 text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = home.history(c.arguments);
        // 64 is the conventional status for wrong usage, apart from the 1 that the tests below
        // expect when a well-formed command fails.
        EXPECT_EQ(run.status, 64) << run.err;
        // The usage text must belong to the subcommand that was typed, not to the whole history
        // group.
        EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\nUsage: murmel history " + c.arguments.front()))
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(home.historyBytes(), before);
    }
    // Fractions, upper-case units and spaces around a span are read.
    for (const std::string since : {"1.5h", "2W", " 90m "}) {
        SCOPED_TRACE(since);
        // The only record has no audio, so nothing is recognized whichever span is given, and
        // status 0 shows that the span was accepted.
        const ToolRun run = home.history({"rerun", "--all", "--since", since});
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

TEST(HistoryClear, EveryDictationAndItsAudioGo) {
    const HistoryHome home;
    // Clearing an empty history succeeds and reports zero.
    const ToolRun none = home.history({"clear", "--yes"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "Cleared 0 dictations and their audio.\n");

    auto kept = record(march5, "gedit", "en-US", "kept");
    // The record names its audio by the file name derived from its id, the same id that audioURL()
    // is asked for below.
    kept.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(kept.id), 1.0);
    const auto store = home.store();
    store.append(kept);
    // Comes before the write, which needs the audio folder to be there.
    store.prepareAudioFolder();
    testsupport::writeFile(store.audioURL(kept.id), "audio");
    const ToolRun one = home.history({"clear", "--yes"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "Cleared 1 dictation and their audio.\n");
    EXPECT_FALSE(fs::exists(store.audioURL(kept.id)));
    EXPECT_EQ(home.history({"list"}).out, "No dictations in the history.\n");

    store.append(record(march5, "gedit", "en-US", "one"));
    home.appendLines(newerLine() + "\n");
    // The stored record and the newer one make 2: clearing also removes and counts what the
    // listing only mentions in a note.
    EXPECT_EQ(home.history({"clear", "--yes"}).out, "Cleared 2 dictations and their audio.\n");
}

TEST(HistoryClear, AHistoryThatCannotBeReadFailsTheListingButIsClearedAllTheSame) {
    // File permissions do not stop root from reading, so the failure this test needs could not be
    // produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const HistoryHome home;
    home.store().append(record(march5, "gedit", "en-US", "kept"));
    // Takes away all permissions on the file itself, while its folder stays writable.
    ASSERT_EQ(::chmod(home.historyFile().c_str(), 0), 0);
    const ToolRun listed = home.history({"list"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_TRUE(listed.err.starts_with("Error: Cannot read the history: ")) << listed.err;
    EXPECT_EQ(listed.out, "");
    const ToolRun cleared = home.history({"clear", "--yes"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    // Records that cannot be read cannot be counted, hence 0 although one was stored.
    EXPECT_EQ(cleared.out, "Cleared 0 dictations and their audio.\n");
    // Shows that the file without permissions is gone or replaced, since the same listing failed
    // before.
    EXPECT_EQ(home.history({"list"}).out, "No dictations in the history.\n");
}

// A dictation appended as the app appends one, with `samples` recorded
// through the dictation audio writer as its kept audio.
DictationRecord keptRecord(const HistoryHome& home, const DictationRecord& record, const std::vector<float>& samples) {
    const auto store = home.store();
    // The writer gets the record's id, which ties the recording to the record appended below.
    DictationAudioWriter writer(store, record.id, testsupport::testEnv());
    writer.append(PCMFrame(samples, testsupport::spokenRate, 1, 0));
    const auto finished = writer.finish();
    // Without a recording the caller would get a record lacking audio and fail later for a less
    // obvious reason, so the test ends here.
    if (!finished) throw std::runtime_error("no recording was kept");
    // Callers should go on with the returned record: it is the one that carries the audio, not the
    // one passed in.
    return store.append(record, finished);
}

// A history kept with the audio of real speech: flite's "hello world".
DictationRecord spokenDictation(const HistoryHome& home) {
    // Half a second of silence, as half the sample rate is half a second of samples; the same
    // follows the speech.
    std::vector<float> samples(testsupport::spokenRate / 2, 0.0F);
    const auto speech = testsupport::fliteSpeech(home.folder / "hello.wav", "hello world");
    samples.insert(samples.end(), speech.begin(), speech.end());
    samples.insert(samples.end(), testsupport::spokenRate / 2, 0.0F);
    // The stored words and language deliberately disagree with the speech and with the test's
    // settings, so a first rerun has differences to report.
    return keptRecord(home,
                      DictationRecord({.id = UUID::random(),
                                       .date = march5,
                                       .app = "gedit",
                                       .language = "en-GB",
                                       .text = "Something else entirely.",
                                       .heard = "something else entirely",
                                       .seconds = 2.0}),
                      samples);
}

TEST(HistoryRerun, DictationsWithoutAudioEndASingleRunAndAreSkippedInABatch) {
    const HistoryHome home;
    // With no records, asking for one dictation is an error, while a batch over none succeeds and
    // prints just the headings and a summary of zeros.
    const ToolRun empty = home.history({"rerun", "latest"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "Error: No dictations in the history.\n");
    const ToolRun emptyBatch = home.history({"rerun", "--all"});
    EXPECT_EQ(emptyBatch.status, 0) << emptyBatch.err;
    EXPECT_EQ(linesOf(emptyBatch.out),
              (std::vector<std::string>{"  DATE  APP  RESULT  STEPS  TEXT NOW",
                                        "0 run again, 0 written differently, 0 without audio, 0 failed."}));

    const auto store = home.store();
    const auto none = record(march5, "gedit", "en-US", "never kept");
    store.append(none);
    const auto lost = record(march5 + std::chrono::minutes(1), std::nullopt, "en-US", "kept, then lost");
    // Keeps 16000 samples of a faint constant level; the content is irrelevant, because the file
    // is deleted before anything listens to it.
    const auto gone = keptRecord(home, lost, std::vector<float>(16000, 0.01F));
    ASSERT_TRUE(gone.audio.has_value());
    // Only the file goes. The record still names it, which separates "no longer on this computer"
    // from "no audio was kept".
    fs::remove(store.audioURL(gone.id));

    // "latest" means the lost recording, which is a minute newer. Three characters of an id are
    // refused because at least 4 are needed.
    const struct {
        std::string dictation;
        std::string error;
    } singles[] = {
        {none.id.uuidString().substr(0, 8), "No audio was kept for this dictation."},
        {"latest", "The audio of this dictation is no longer on this computer."},
        // A prefix in lower case finds the upper-case id.
        {gone.id.uuidString().substr(0, 6), "The audio of this dictation is no longer on this computer."},
        {none.id.uuidString().substr(0, 3),
         "Give a dictation's ID (at least its first 4 characters) or latest."},
    };
    for (const auto& c : singles) {
        SCOPED_TRACE(c.dictation);
        std::string typed = c.dictation;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (auto& letter : typed) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        const ToolRun run = home.history({"rerun", typed});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Error: " + c.error + "\n");
        EXPECT_EQ(run.out, "");
    }

    const ToolRun batch = home.history({"rerun", "--all"});
    // Skipped dictations are counted but are not failures, so the status stays 0.
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "") << "no progress line for skipped dictations";
    EXPECT_EQ(linesOf(batch.out),
              (std::vector<std::string>{
                  "  DATE              APP    RESULT                            STEPS  TEXT NOW",
                  "  2024-03-05 09:08  \u2014      audio no longer on this computer         kept, then lost",
                  "  2024-03-05 09:07  gedit  no audio kept                            never kept",
                  "0 run again, 0 written differently, 2 without audio, 0 failed.",
              }));

    // --since keeps the dictations from that long ago; a span past every date keeps all.
    const struct {
        std::string since;
        std::string summary;
    } spans[] = {
        {"1h", "0 run again, 0 written differently, 0 without audio, 0 failed."},
        {"1000w", "0 run again, 0 written differently, 2 without audio, 0 failed."},
        {"1e300w", "0 run again, 0 written differently, 2 without audio, 0 failed."},
    };
    // The records of 2024 are older than an hour, so 1h leaves none. 1000 weeks are 7000 days,
    // about 19 years, and take in both. 1e300 weeks exceed what a 64-bit clock count can hold, and
    // must still keep both.
    for (const auto& c : spans) {
        SCOPED_TRACE(c.since);
        const ToolRun run = home.history({"rerun", "--all", "--since", c.since});
        EXPECT_EQ(run.status, 0) << run.err;
        // back() on an empty list would be undefined, so empty output has to end the test first.
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(linesOf(run.out).back(), c.summary);
    }
}

TEST(HistoryRerun, KeptSpeechRecognizedTheSameWayAsThenShowsNoDifference) {
    const HistoryHome home;
    // en-US differs from the record's en-GB, and the fix is switched on without a model being
    // installed, which the batch part relies on.
    home.settings({{"dictationLocale", "en-US"}, {"aiFixMisheard", true}});
    DictationRecord kept = spokenDictation(home);
    ASSERT_TRUE(kept.audio.has_value());

    // Then and now differ: the record says something else was heard.
    const ToolRun first = home.history({"rerun", "latest", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto report = nlohmann::json::parse(first.out);
    EXPECT_EQ(report.at("languageNow"), "en-US");
    EXPECT_EQ(report.at("languageThen"), "en-GB");
    EXPECT_EQ(report.at("changed"), true);
    const std::string heard = report.at("heard").at("now");
    // Leaves out the first letter, so "Hello" and "hello" both pass.
    EXPECT_NE((" " + heard + " ").find("ello world"), std::string::npos) << heard;

    // The record made to say what is heard and written today.
    kept.heard = heard;
    kept.text = report.at("written").at("now");
    kept.language = "en-US";
    kept.fixes.fillersRemoved = report.at("fixes").at("fillersRemoved");
    kept.fixes.corrections = report.at("fixes").at("corrections");
    kept.fixes.codeSpans = report.at("fixes").at("codeSpans");
    // The edited record keeps its id and audio, so the next run hears the same recording.
    ASSERT_TRUE(home.store().update(kept));

    // Four characters are the shortest id prefix the command accepts.
    const ToolRun same = home.history({"rerun", kept.id.uuidString().substr(0, 4)});
    ASSERT_EQ(same.status, 0) << same.err;
    const auto lines = linesOf(same.out);
    ASSERT_GE(lines.size(), 16u) << same.out;
    char seconds[32];
    // The length depends on the synthesized speech, so it is taken from the report and rounded to
    // one decimal as the heading does.
    std::snprintf(seconds, sizeof seconds, "%.1f", report.at("audioSeconds").get<double>());
    EXPECT_EQ(lines[0], "Dictation " + kept.id.uuidString() +
                            " \u00B7 2024-03-05 09:07 \u00B7 gedit \u00B7 en-US \u00B7 " + seconds + " s of audio");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "As heard");
    EXPECT_EQ(lines[3], "  then: " + heard);
    EXPECT_EQ(lines[4], "  now:  " + heard);
    EXPECT_EQ(lines[5], "  same words");
    EXPECT_EQ(lines[6], "As written");
    EXPECT_EQ(lines[9], "  same words");
    EXPECT_EQ(lines[10], "Steps now");
    EXPECT_EQ(lines[11], "  Recognizer: heard the same words as then");
    EXPECT_EQ(lines.back(), "No step behaved differently from then.");

    // A batch: the fix is on in Settings but has no model here, or is left out.
    const ToolRun noted = home.history({"rerun", "--all", "--json"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(noted.err, "") << "no progress lines with --json";
    const auto batch = nlohmann::json::parse(noted.out);
    EXPECT_EQ(batch.at("settings").at("aiFix"), true);
    // The setting stays true although the fix cannot run; the reason is reported next to it.
    EXPECT_EQ(batch.at("settings").at("aiFixUnavailable"), "unavailable: install it with murmel setup --tidy-model");
    EXPECT_EQ(batch.at("settings").at("language"), "en-US");
    EXPECT_EQ(batch.at("summary").at("rerun"), 1);
    EXPECT_EQ(batch.at("summary").at("changed"), 0);

    const ToolRun table = home.history({"rerun", "--all", "--no-ai-fix", "--no-spoken-code"});
    ASSERT_EQ(table.status, 0) << table.err;
    // Progress goes to the error stream, so the table on standard output stays clean for piping.
    EXPECT_EQ(table.err, "Ran 1 of 1\u2026\n");
    const auto rows = linesOf(table.out);
    ASSERT_EQ(rows.size(), 3u) << table.out;
    EXPECT_TRUE(rows[1].starts_with("  2024-03-05 09:07  gedit  same")) << rows[1];
    EXPECT_EQ(rows[2], "1 run again, 0 written differently, 0 without audio, 0 failed.");
    // Leaving the fix out on the command line overrides the setting. No reason is given then,
    // because a fix nobody asked for is not unavailable.
    const ToolRun left = home.history({"rerun", "--all", "--json", "--no-ai-fix"});
    const auto leftOut = nlohmann::json::parse(left.out);
    EXPECT_EQ(leftOut.at("settings").at("aiFix"), false);
    EXPECT_FALSE(leftOut.at("settings").contains("aiFixUnavailable"));
}

}  // namespace HistoryTests
}  // namespace auren
