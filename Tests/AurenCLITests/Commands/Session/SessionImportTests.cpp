/*
 * Imports audio files through the tool and checks what is printed, which status it ends with and
 * what is left in the sessions folder. ImportPlace gives each test an empty sessions folder, a
 * home and a three second tone. Tests that need speech or labelling run the import_probe helper
 * with the same arguments, steered by environment variables, while the others run the real
 * program. The statuses seen here are 0 for done, 3 for a session kept with something lacking, 1
 * for a failure that leaves no session and 64 for wrong usage.
 */
#include "AurenCLI/Commands/Session/SessionImport.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionImportTests {

namespace fs = std::filesystem;
using namespace testsupport;

// `seconds` of a 440 Hz tone, 16 kHz mono, written by libsndfile.
void writeToneWAV(const fs::path& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion in a helper leaves the helper alone, and the calling test goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<float> second = toneSamples(1, 440);
    // The cast drops a fraction, so 2.5 would write two seconds. Zero seconds writes no samples
    // and leaves a WAV file with just its header, which the test of refused files relies on.
    for (int done = 0; done < static_cast<int>(seconds); ++done) {
        sf_writef_float(file, second.data(), static_cast<sf_count_t>(second.size()));
    }
    // Closing is what completes the file; it must happen before anything reads or cuts it.
    sf_close(file);
}

// The first `bytes` of `from` in `to`: a file cut off while it was copied.
void writeCutCopy(const fs::path& from, const fs::path& to, std::size_t bytes) {
    const std::string whole = readFile(from);
    // A cut at or beyond the end would copy the whole file and test nothing.
    ASSERT_LT(bytes, whole.size());
    writeFile(to, whole.substr(0, bytes));
}

// A sessions folder (empty) with a support folder beside it, a home folder
// and a short tone to import.
class ImportPlace {
public:
    ImportPlace() {
        // The home folder must exist before the tests put their files in it. The tone is written
        // beside it, straight into the folder that holds everything.
        fs::create_directories(home());
        writeToneWAV(wav(), 3);
    }

    fs::path sessions() const { return folders_.sessions(); }
    fs::path home() const { return folders_.path() / "home"; }
    fs::path wav() const { return folders_.path() / "call.wav"; }
    std::map<std::string, std::string> environment() const {
        auto environment = folders_.environment();
        // Replaces the home of the environment, so that "~" in an option leads into this place and
        // not into the home of whoever runs the tests.
        environment["HOME"] = home().string();
        return environment;
    }
    ToolRun import(const std::string& file, const std::vector<std::string>& options) const {
        std::vector<std::string> arguments{"session", "import", file};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }
    // The names in a folder, hidden ones too; none when it is missing.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        // A run that was refused early may not have made the folder; that counts as empty instead
        // of throwing.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    SessionFolders folders_;
};

// The lines of standard error that are not the import's own progress.
std::vector<std::string> otherLines(const std::string& err, const std::string& file) {
    // Drops the opening line for this very file name and the percentage lines. What stays keeps
    // its order, so tests can look at the last lines or expect none at all.
    std::vector<std::string> other;
    for (const auto& line : linesOf(err)) {
        if (line == "Importing " + file + "\u2026" || line.starts_with("Importing: ")) continue;
        other.push_back(line);
    }
    return other;
}

// In the first case 0.05 is below a tenth, 0.15 prints 10 %, 0.12 falls back and prints nothing,
// 0.31 prints 30 % without making up for the 20 % it skipped, and 1.0 prints 100 %. Negative and
// not-a-number fractions print nothing. A fraction above 1 counts as 100 %, and later ones do not
// repeat it.
TEST(SessionImport, ThePrinterShowsEachNewTenthOnceInRisingOrder) {
    const struct {
        std::string what;
        std::vector<double> fractions;
        std::vector<std::string> lines;
    } cases[] = {
        {"tenths crossed, one falling back",
         {0.05, 0.15, 0.12, 0.31, 1.0},
         {"Importing: 10 %", "Importing: 30 %", "Importing: 100 %"}},
        {"nothing before the first tenth", {0.0, 0.09, -1.0, std::numeric_limits<double>::quiet_NaN()}, {}},
        {"beyond the whole, once", {1.7, 1.0, 2.0}, {"Importing: 100 %"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> written;
        // The printer hands its lines to this function, so they are collected here without running
        // an import.
        SessionImport::ImportProgressPrinter printer([&written](const std::string& line) { written.push_back(line); });
        for (const double fraction : c.fractions) printer.report(fraction);
        EXPECT_EQ(written, c.lines);
    }
}

TEST(SessionImport, ATranscribedImportWithTheWhisperModelEndsByNamingTheFinalTranscriptCommand) {
    SessionImportCommand::Outcome outcome;
    outcome.session = "/home/ann/Sessions/A1.auren";
    const std::string deep = "A Whisper model is installed: run murmel session deep-transcribe "
                             "/home/ann/Sessions/A1.auren for the final transcript.";
    // The line needs both a transcript and an installed model; taking away either one, as the next
    // two checks do, gives no line at all.
    EXPECT_EQ(SessionImport::finalTranscriptLine(outcome, true, true), deep);
    EXPECT_EQ(SessionImport::finalTranscriptLine(outcome, true, false), std::nullopt) << "no model";
    EXPECT_EQ(SessionImport::finalTranscriptLine(outcome, false, true), std::nullopt)
        << "--no-transcribe: no transcript to start from";
    // Status 3 with a transcript still gets the hint, since the final transcript starts from the
    // transcript and not from the speaker labels.
    outcome.exitCode = 3;
    EXPECT_EQ(SessionImport::finalTranscriptLine(outcome, true, true), deep) << "labelling left undone";
}

TEST(SessionImport, RefusedOptionsAndVocabularyFilesEndBeforeAnyAudioIsRead) {
    const ImportPlace place;
    writeFile(place.home() / "v2.json", R"({"schemaVersion": 2, "strings": ["Murmel"]})");
    writeFile(place.home() / "notes.txt", "Murmel, Tavaro");
    writeFile(place.home() / "no-strings.json", R"({"schemaVersion": 1})");
    // The string alone is 1,048,576 letters, exactly 1 MiB, and the JSON around it takes the file
    // over that size. Its schema is valid, so the size is the reason it is refused.
    writeFile(place.home() / "big.json",
              R"({"schemaVersion": 1, "strings": [")" + std::string(1'048'576, 'a') + R"("]})");
    // The missing file is named by its resolved path: through the link, the real folder.
    fs::create_directories(place.home() / "real");
    // The missing-file case names ~/linked/../linked/words.json. Resolving the dots and the link
    // turns that into real/words.json in the home folder, the path the error must show.
    fs::create_symlink(place.home() / "real", place.home() / "linked");
    const std::string notVocabulary =
        "Error: The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with strings).";
    const struct {
        std::string what;
        std::vector<std::string> options;
        int status;
        std::string firstLine;
    } cases[] = {
        {"a name of spaces", {"--name", "  "}, 64, "Error: --name must not be empty."},
        {"a name of line breaks", {"--name", "\n\t"}, 64, "Error: --name must not be empty."},
        {"a locale and languages", {"--locale", "en-US", "--languages", "en-US,fr-CA"}, 64,
         "Error: Use --locale or --languages, not both."},
        {"schemaVersion 2", {"--vocabulary-file", "~/v2.json"}, 64, notVocabulary},
        {"not JSON", {"--vocabulary-file", "~/notes.txt"}, 64, notVocabulary},
        {"no strings", {"--vocabulary-file", "~/no-strings.json"}, 64, notVocabulary},
        {"a missing file", {"--vocabulary-file", "~/linked/../linked/words.json"}, 64,
         "Error: The vocabulary file " + (place.home() / "real" / "words.json").string() + " does not exist."},
        {"a file over 1 MiB", {"--vocabulary-file", (place.home() / "big.json").string()}, 1,
         "Error: big.json is larger than Murmel expects."},
    };
    // The audio file is good in every case, so a refusal can only come from the options or the
    // vocabulary file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = place.import(place.wav().string(), c.options);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(linesOf(run.err)[0], c.firstLine);
        // The oversized file ends with status 1 and not as wrong usage, so it has no usage line to
        // compare.
        if (c.status == 64) EXPECT_EQ(linesOf(run.err)[1], "Usage: murmel session import [OPTIONS] audio-file");
        // No import began: no progress, nothing in the sessions folder.
        EXPECT_EQ(run.err.find("Importing"), std::string::npos) << run.err;
        EXPECT_EQ(ImportPlace::namesIn(place.sessions()), std::vector<std::string>{});
    }
}

TEST(SessionImport, TheNameComesFromTheFileUnlessGivenAndTheAudioAloneIsImported) {
    const ImportPlace place;
    // Made from the tone with the system's ffmpeg, so the test needs that program at this path.
    // The assertion stops the test when the conversion fails, as nothing after it would mean much.
    const fs::path m4a = place.home() / "standup.m4a";
    ASSERT_EQ(ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i", place.wav().string(),
                                                    "-c:a", "aac", m4a.string()}),
              0);
    writeFile(place.home() / "words.json", R"({"schemaVersion": 1, "strings": ["Tavaro", "Murmel"]})");
    const fs::path elsewhere = place.home() / "Imported";
    // Each case imports into a root of its own, which is why one session is expected in each. The
    // first takes the name "standup" from standup.m4a and records it as a default; the second is
    // given a name and records it as the user's.
    const struct {
        std::string what;
        std::vector<std::string> options;
        fs::path root;
        std::string name;
        std::string nameSource;
    } cases[] = {
        {"the file's name", {"--no-transcribe"}, place.sessions(), "standup", "default"},
        {"a name given, into another folder, with a vocabulary",
         {"--no-transcribe", "--name", "Weekly sync", "--directory", "~/Imported", "--vocabulary-file",
          "~/words.json"},
         elsewhere,
         "Weekly sync",
         "user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = place.import(m4a.string(), c.options);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto names = ImportPlace::namesIn(c.root);
        // The name of the session folder is not known beforehand, so it is read from the root. The
        // assertion guards the index that follows.
        ASSERT_EQ(names.size(), 1u) << run.err;
        const fs::path session = c.root / names[0];
        EXPECT_EQ(run.out, session.string() + "\n");
        EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).name, c.name);
        const auto meeting = nlohmann::json::parse(readFile(session / "meeting.json"));
        EXPECT_EQ(meeting.at("nameSource"), c.nameSource);
        // The original file name is recorded even when the user gave the meeting another name.
        EXPECT_EQ(meeting.at("importedFileName"), "standup.m4a");
        // Only the import's own lines: no labelling, no summary.
        const auto lines = linesOf(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Importing standup.m4a\u2026");
        EXPECT_EQ(lines.back(), "Importing: 100 %");
        EXPECT_EQ(otherLines(run.err, "standup.m4a"), std::vector<std::string>{}) << run.err;
        // No transcript was made.
        EXPECT_EQ(ImportPlace::namesIn(session / "transcripts"), std::vector<std::string>{});
    }
    // The vocabulary reached the meeting, and its file is left in place.
    const auto vocabulary = nlohmann::json::parse(readFile(elsewhere / ImportPlace::namesIn(elsewhere)[0] /
                                                           "vocabulary.json"));
    // The strings are expected in the order of the file, which is not alphabetical.
    EXPECT_EQ(vocabulary.at("strings"), nlohmann::json::array({"Tavaro", "Murmel"}));
    EXPECT_TRUE(fs::exists(place.home() / "words.json"));
}

TEST(SessionImport, AFileTheImporterRefusesEndsWithOneAndLeavesNothing) {
    const ImportPlace place;
    writeFile(place.home() / "notes.txt", "hello\n");
    // No seconds means no samples: a proper header with nothing behind it. The importer tells this
    // apart from the cut-off file below and gives another message.
    writeToneWAV(place.home() / "empty.wav", 0);
    // The header and 28 frames of the first block: nothing to go by.
    writeCutCopy(place.wav(), place.home() / "broken.wav", 100);
    const struct {
        std::string what;
        fs::path file;
        std::string error;
    } cases[] = {
        {"text", place.home() / "notes.txt",
         "Error: notes.txt could not be read as audio (Cannot read the audio file notes.txt: Invalid data found "
         "when processing input.)."},
        {"no frames", place.home() / "empty.wav", "Error: empty.wav has no audio to import."},
        {"cut off within its first block", place.home() / "broken.wav",
         "Error: broken.wav has no audio to import: the file ends before its audio begins."},
        {"no file", place.home() / "missing.wav",
         "Error: " + (place.home() / "missing.wav").string() + " is not an audio file that can be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = place.import(c.file.string(), {"--no-transcribe"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // Unlike refused options, a refused file is met after the import has begun, so the opening
        // line is printed first. The whole text is compared, which rules out a percentage line in
        // between.
        EXPECT_EQ(run.err, "Importing " + c.file.filename().string() + "\u2026\n" + c.error + "\n");
        // Checked after each case, so a half-made session or a hidden working folder would be
        // noticed at once.
        EXPECT_EQ(ImportPlace::namesIn(place.sessions()), std::vector<std::string>{});
    }
}

TEST(SessionImport, ATranscriptionThatFailsKeepsNothingAndTellsHowToTranscribeTheAudioWithWhisper) {
    const ImportPlace place;
    auto failing = place.environment();
    // Tells the helper to let its speech recognition fail, so the import gets as far as
    // transcribing and then has to take everything back.
    failing["IMPORT_PROBE_SPEECH"] = "fails";
    const ToolRun run = runProgram(cliHelper("import_probe"),
                                   {"session", "import", place.wav().string(), "--locale", "en-US"}, failing);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("The imported audio could not be transcribed"), std::string::npos) << run.err;
    // No Whisper model in this home: its setup comes first.
    EXPECT_TRUE(run.err.ends_with("Nothing was imported. To keep the audio and transcribe it with Whisper instead, "
                                  "import it again with --no-transcribe, then run murmel setup --whisper and murmel "
                                  "session deep-transcribe on the new session.\n"))
        << run.err;
    // The audio itself was imported well, but without its transcript no session is kept.
    EXPECT_EQ(ImportPlace::namesIn(place.sessions()), std::vector<std::string>{});
    // With a model installed the advice leaves out the setup step and goes straight to
    // deep-transcribe.
    EXPECT_EQ(importRetryNote(true),
              "To keep the audio and transcribe it with Whisper instead, import it again with --no-transcribe, then "
              "run murmel session deep-transcribe on the new session.");
}

TEST(SessionImport, AFileCutOffIsImportedAsFarAsItGoesWithAWarningAndExitThree) {
    const ImportPlace place;
    const fs::path whole = place.home() / "talk.wav";
    writeToneWAV(whole, 6);
    // The 44-byte header, 2.5 s of 16-bit samples at 16 kHz and 5 frames more.
    const fs::path cut = place.home() / "cut.wav";
    // The whole file has 6 s of 16,000 samples at 2 bytes, so 192,000 bytes after the header. The
    // copy keeps 80,000 of them, which is 40,000 samples or 2.5 s, and 10 bytes more. The header
    // still promises the full length, and that is how the cut can be noticed.
    writeCutCopy(whole, cut, 44 + 80'000 + 10);
    const std::string warning = "cut.wav ends before its audio does (the file was cut off): only its first 2.5 s "
                                "could be read, and that is what was imported.";
    auto real = place.environment();
    // Lets the helper run the real labelling, so the second case ends with a labelling summary
    // after the warning.
    real["IMPORT_PROBE_LABELLING"] = "real";
    const struct {
        std::string what;
        fs::path program;
        std::vector<std::string> options;
        std::string status;
        std::vector<std::string> lines;  // how standard error ends: the warning, then the labelling's summary
    } cases[] = {
        {"the audio alone", murmelPath(), {"--no-transcribe"}, "audioOnly", {warning}},
        {"transcribed and labelled",
         cliHelper("import_probe"),
         {"--locale", "en-US"},
         "complete",
         {warning, "Labelled 1 speaker in 1 turn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases import into the same folder, so the second finds the session of the first.
        // The new one is the name that was not there before.
        const auto before = ImportPlace::namesIn(place.sessions());
        std::vector<std::string> arguments{"session", "import", cut.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runProgram(c.program, arguments, real);
        EXPECT_EQ(run.status, 3) << run.err;
        const auto names = ImportPlace::namesIn(place.sessions());
        ASSERT_EQ(names.size(), before.size() + 1) << run.err;
        fs::path session;
        for (const auto& name : names) {
            // Names that were there before the run are passed over, which leaves the one session
            // this run made.
            if (std::find(before.begin(), before.end(), name) == before.end()) session = place.sessions() / name;
        }
        EXPECT_EQ(run.out, session.string() + "\n");
        // Without the progress lines, the warning and whatever the labelling prints are left.
        const auto lines = otherLines(run.err, "cut.wav");
        ASSERT_GE(lines.size(), c.lines.size()) << run.err;
        for (std::size_t index = 0; index < c.lines.size(); ++index) {
            // Lines up the expected lines with the end of the output. With one expected line and
            // three printed, index 0 looks at position 3 - 1 + 0 = 2, the last. Comparing the
            // beginning of a line lets the labelling summary go on with further details.
            EXPECT_TRUE(lines[lines.size() - c.lines.size() + index].starts_with(c.lines[index])) << run.err;
        }
        // The warning must not be printed once while reading and again at the end.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << run.err;
        // What could be read was kept.
        const auto manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        EXPECT_EQ(manifest.status, c.status);
        // The five extra frames add about 0.0003 s, well within the tolerance.
        EXPECT_NEAR(manifest.savedSeconds(), 2.5, 0.01);
    }
    // The whole file is no warning.
    const ToolRun intact = place.import(whole.string(), {"--no-transcribe"});
    // The uncut original shows that the warning and status 3 come from the cut and not from this
    // kind of file.
    EXPECT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(otherLines(intact.err, "talk.wav"), std::vector<std::string>{}) << intact.err;
}

TEST(SessionImport, CtrlCWhileTheAudioIsImportedKeepsNothing) {
    const ImportPlace place;
    const fs::path wav = place.home() / "long.wav";
    // Ten minutes of audio give the import enough work to be still under way when the interrupt
    // arrives.
    writeToneWAV(wav, 600);
    ToolProcess tool(murmelPath(), {"session", "import", wav.string(), "--no-transcribe"}, place.environment());
    // Waits for the opening line, so the signal is not sent before the import has started.
    tool.errorUntil("Importing long.wav\u2026\n");
    // The import's next progress line waits until this side reads again; the
    // interrupt lands while it waits.
    tool.fillError();
    ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
    const int status = tool.finish();
    // The tool must end by itself after cleaning up. A process killed by the signal would fail
    // here and would have no exit status to read below.
    ASSERT_TRUE(WIFEXITED(status)) << tool.error();
    EXPECT_EQ(WEXITSTATUS(status), 1) << tool.error();
    EXPECT_EQ(tool.output(), "");
    EXPECT_NE(tool.error().find("Cancelling\u2026 (press Ctrl-C again to quit at once)\n"), std::string::npos)
        << tool.error();
    EXPECT_TRUE(tool.error().ends_with("Error: The import was cancelled; nothing was imported.\n")) << tool.error();
    // Shows that the interrupt came before the import was complete; otherwise the test would have
    // passed through another path.
    EXPECT_EQ(tool.error().find("Importing: 100 %"), std::string::npos) << tool.error();
    // Neither a session nor the import's own folder is left.
    EXPECT_EQ(ImportPlace::namesIn(place.sessions()), std::vector<std::string>{});
}

TEST(SessionImport, CtrlCWhileSpeakersAreLabelledKeepsTheSession) {
    const ImportPlace place;
    ToolProcess tool(cliHelper("import_probe"), {"session", "import", place.wav().string(), "--locale", "en-US"},
                     place.environment());
    // The helper prints this line when labelling starts. Waiting for it places the interrupt after
    // the import and transcription, in contrast to the test above.
    tool.errorUntil("(labelling)\n");
    ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
    const int status = tool.finish();
    ASSERT_TRUE(WIFEXITED(status)) << tool.error();
    // The session is kept and just its labels are lacking, so this is status 3 and not the 1 of an
    // import cancelled midway.
    EXPECT_EQ(WEXITSTATUS(status), 3) << tool.error();
    const auto names = ImportPlace::namesIn(place.sessions());
    ASSERT_EQ(names.size(), 1u) << tool.error();
    const fs::path session = place.sessions() / names[0];
    // The path is still printed after the cancellation, so a caller can find the session that was
    // kept.
    EXPECT_EQ(tool.output(), session.string() + "\n");
    EXPECT_TRUE(tool.error().ends_with("(labelling)\n"
                                       "Cancelling\u2026 (press Ctrl-C again to quit at once)\n"
                                       "Speaker labelling was cancelled. The imported session is saved; label its "
                                       "speakers with murmel session diarize.\n"))
        << tool.error();
    // The session is whole: its transcript is the one the recognizer heard.
    const auto current = SessionArchive::currentTranscriptID(session, testsupport::testEnv());
    ASSERT_TRUE(current);
    // A cancelled labelling does not leave the session marked as unfinished.
    EXPECT_EQ(SessionArchive::readManifest(session, testsupport::testEnv()).status, "complete");
}

TEST(SessionImport, ATranscribedImportIsLabelledUnlessAskedNotTo) {
    const ImportPlace place;
    // Both runs share these arguments and the same tone. They differ in the option and in the
    // environment, and the second leaves its session beside the first.
    const std::vector<std::string> import{"session", "import", place.wav().string(), "--locale", "en-US"};
    auto real = place.environment();
    real["IMPORT_PROBE_LABELLING"] = "real";

    // --no-postprocess: transcribed, not labelled.
    std::vector<std::string> unlabelled = import;
    unlabelled.push_back("--no-postprocess");
    const ToolRun plain = runProgram(cliHelper("import_probe"), unlabelled, place.environment());
    EXPECT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(ImportPlace::namesIn(place.sessions()).size(), 1u) << plain.err;
    const fs::path first = place.sessions() / ImportPlace::namesIn(place.sessions())[0];
    EXPECT_EQ(plain.out, first.string() + "\n");
    EXPECT_EQ(otherLines(plain.err, "call.wav"), std::vector<std::string>{}) << plain.err;
    EXPECT_TRUE(SessionArchive::currentTranscriptID(first, testsupport::testEnv()));
    // The transcript is there but this file is not: it is the trace that labelling leaves, as the
    // second run shows.
    EXPECT_FALSE(fs::exists(first / "postprocess.json"));

    // Labelled by the real pipeline, without speaker models (the file's
    // track one speaker): done, with its summary after the labelling lines,
    // each printed once.
    const ToolRun labelled = runProgram(cliHelper("import_probe"), import, real);
    EXPECT_EQ(labelled.status, 0) << labelled.err;
    ASSERT_EQ(ImportPlace::namesIn(place.sessions()).size(), 2u) << labelled.err;
    fs::path second;
    for (const auto& name : ImportPlace::namesIn(place.sessions())) {
        // Two sessions are in the folder by now, and the one that is not the first belongs to this
        // run.
        if (place.sessions() / name != first) second = place.sessions() / name;
    }
    EXPECT_EQ(labelled.out, second.string() + "\n");
    EXPECT_TRUE(fs::exists(second / "postprocess.json"));
    const auto lines = otherLines(labelled.err, "call.wav");
    ASSERT_GE(lines.size(), 2u) << labelled.err;
    // Compares neighbours, and reaching the end means that no line was directly followed by the
    // same line again.
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << labelled.err;
    EXPECT_TRUE(lines.back().starts_with("Labelled 1 speaker in 1 turn")) << labelled.err;
    EXPECT_EQ(labelled.err.find("(labelling)"), std::string::npos);
}

}  // namespace SessionImportTests
}  // namespace auren
