/*
 * Tests starting a recording, from its arguments to its exit status, at three depths. Some tests
 * parse options or judge outcomes in this process; some run the command in a `CommandTree` over
 * fake services; the rest run the real tool, many against a private sound server, and read its
 * streams, status and session folder. Arguments pass the parser, then `validate`, then the
 * vocabulary file is read, before the recording gets its options; `report` turns the outcome into
 * notes, an error and a status. Real recordings are signalled only after their stop hint has
 * appeared.
 */
#include "AurenCLI/Commands/Record/RecordStart.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandTree.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenMeeting/Live/Recording/RecordingExitCode.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "ParserTestSupport.hpp"
#include "RecordingRunSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecordStartTests {

using namespace testsupport;
using Strings = std::vector<std::string>;

// The default locale the fake speech service resolves to.
constexpr const char* speechDefault = "en-GB";

// Services whose recording gives `record`'s outcome, stopped by `stopSignal`.
RecordStart::Services fakeServices(std::function<RecordingOutcome(const RecordingOptions&)> record = {},
                                   std::optional<int> stopSignal = std::nullopt) {
    // Only `defaultLocale` is given a function here, and it ignores the backend and the stop
    // token, so a command without `--locale` gets the same locale whichever backend it names.
    SpeechService speech;
    speech.defaultLocale = [](SpeechBackend, std::stop_token) { return std::string(speechDefault); };
    return RecordStart::Services{
        speech,
        [record, stopSignal](const RecordingOptions& options, const RecordingDependencies::PostProcess&,
                             const RecordingDependencies::FollowSavedAudio&) {
            // Tests that only parse or validate pass no `record`; the throw makes a recording that
            // starts anyway fail the test instead of returning an invented outcome.
            if (!record) throw std::logic_error("nothing records here");
            // The signal travels beside the outcome, not in it, so a test can pair any stop reason
            // with any signal.
            return RecordStart::Services::Recorded{record(options), stopSignal};
        },
    };
}

// `record start` with these arguments parsed, not yet validated.
std::unique_ptr<RecordStart> parsed(const Strings& arguments) {
    // The parser `app` ends with this function while the command is returned, so whatever the
    // tests read later has to be held by the command itself.
    auto command = std::make_unique<RecordStart>(fakeServices());
    CLI::App app("record start", "start");
    command->configure(app);
    parseArguments(app, arguments);
    return command;
}

// The sentence validation refuses the arguments with; none when it accepts them.
std::optional<std::string> refusal(const Strings& arguments) {
    // Only a `ValidationError` becomes a sentence. An exception of another type, such as one from
    // the parser, passes through and fails the calling test, so a row cannot be counted as refused
    // by validation when it never got that far.
    try {
        parsed(arguments)->validate();
        return std::nullopt;
    } catch (const ValidationError& error) {
        return std::string(error.what());
    }
}

// Runs the real tool, so the sentence, the usage text and the status are checked as a user meets
// them. Status 64 is the conventional `EX_USAGE` of `sysexits.h`.
TEST(RecordStart, RefusedOptionCombinationsEndWithTheUsageStatusAndTheirSentence) {
    // Some rows hold a finer rule. `Default` is refused because the value is case-sensitive, and
    // an empty `--languages` still counts as given beside `--locale`. `en-US` and `en-GB` clash
    // because a meeting lists a language once, whatever its region. In the last two rows two
    // checks would fail, and the sentence shows which one runs first.
    const std::pair<Strings, std::string> cases[] = {
        {{"--duration", "0"}, "Duration must be positive and finite."},
        {{"--duration=-5"}, "Duration must be positive and finite."},
        {{"--duration", "inf"}, "Duration must be positive and finite."},
        {{"--duration", "nan"}, "Duration must be positive and finite."},
        {{"--source", "mic", "--app", "x"}, "--app applies to system audio, not mic-only recording."},
        {{"--others-in-room", "--source", "mic"}, "--others-in-room applies only to --source mic+system."},
        {{"--others-in-room", "--source", "system"}, "--others-in-room applies only to --source mic+system."},
        {{"--microphone", "Default"}, "--microphone must be default or built-in."},
        {{"--microphone", "built-in", "--source", "system"}, "--microphone applies to recordings with the microphone."},
        {{"--expected-speakers", "0"}, "--expected-speakers must be between 1 and 20."},
        {{"--expected-speakers", "21"}, "--expected-speakers must be between 1 and 20."},
        {{"--languages", "fr-CA", "--locale", "en-US"}, "Use --locale or --languages, not both."},
        {{"--languages", "", "--locale", "en-US"}, "Use --locale or --languages, not both."},
        {{"--languages", "en-US,en-GB"}, "en-US and en-GB are the same language; list one of them."},
        // Checked in order: the first failing check decides.
        {{"--duration", "0", "--source", "mic", "--app", "x"}, "Duration must be positive and finite."},
        {{"--microphone", "headset", "--source", "system"}, "--microphone must be default or built-in."},
    };
    for (const auto& [arguments, sentence] : cases) {
        Strings command{"record", "start"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // This sessions folder is not expected to exist, and the refusal must come out the same
        // without it.
        const ToolRun run = runMurmel(command, {{"AUREN_DATA_DIR", "/nonexistent-murmel-sessions"}});
        EXPECT_EQ(run.status, 64) << sentence;
        EXPECT_EQ(run.out, "");
        // `rfind` with position 0 can match only at the very start, so this is a prefix check:
        // nothing may be printed before the error.
        EXPECT_EQ(run.err.rfind("Error: " + sentence + "\n", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: murmel record start"), std::string::npos) << run.err;
    }
}

TEST(RecordStart, ASessionIDThatIsNotAUUIDIsRefusedWithAnExample) {
    const ToolRun run = runMurmel({"record", "start", "--session-id", "nope"});
    EXPECT_EQ(run.status, 64);
    const std::string prefix = "Error: --session-id must be a UUID, like ";
    ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    // A UUID in text form has 36 characters: 32 hexadecimal digits and four hyphens. The example
    // is cut out of the message by that length, so the test does not depend on which UUID is
    // shown.
    const std::string example = run.err.substr(prefix.size(), 36);
    EXPECT_EQ(UUID::parse(example).value().uuidString(), example);  // upper case
    // The full stop directly after the 36 characters proves that the example has exactly that
    // length.
    EXPECT_EQ(run.err.substr(prefix.size() + 36, 2), ".\n");
}

TEST(RecordStart, AcceptedEdgesPassValidation) {
    // The values sit on the accepted side of the refused ones: 1 and 20 are both ends of the
    // speaker range, while 0 and 21 are refused. `zh-Hans,zh-Hant` passes although `en-US,en-GB`
    // does not, because a difference in script makes two languages and a difference in region does
    // not. The untidy list with spaces, a blank entry and an underscore is accepted too.
    const Strings cases[] = {
        {},
        {"--expected-speakers", "1"},
        {"--expected-speakers", "20"},
        {"--duration", "0.5"},
        {"--session-id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"--others-in-room"},
        {"--microphone", "default", "--source", "mic"},
        {"--microphone", "built-in"},
        {"--source", "system", "--app", "firefox"},
        {"--languages", " fr_ca,,EN-us "},
        {"--languages", "zh-Hans,zh-Hant"},
        {"--locale", "en-US"},
        {"--screen", "main", "--record-only", "--no-live-text", "--no-postprocess"},
    };
    for (const auto& arguments : cases) {
        // The first case has no arguments, so `front()` may not be called on it.
        EXPECT_EQ(refusal(arguments), std::nullopt) << (arguments.empty() ? "" : arguments.front());
    }
}

TEST(RecordStart, ValuesOutsideAnOptionsListAreRefusedByTheParser) {
    // These fail while the arguments are parsed, before `validate` could see them, yet end with
    // the same status 64. `Mic` shows that the source names are case-sensitive, and `extra` that a
    // stray positional word is refused. Each row has at least one argument, which
    // `arguments.back()` below relies on.
    const Strings cases[] = {
        {"--screen", "window"},
        {"--source", "Mic"},
        {"--expected-speakers", "two"},
        {"--duration", "soon"},
        {"extra"},
    };
    for (const auto& arguments : cases) {
        Strings command{"record", "start"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(runMurmel(command).status, 64) << arguments.back();
    }
}

// The options of a recording with no options given, as the mapping makes them.
RecordingOptions defaults() {
    // Fields not set here keep the defaults of `RecordingOptions`, so the comparison below also
    // covers options that no row mentions.
    RecordingOptions o;
    o.name = "Meeting";
    o.source = AudioSource::microphoneAndSystem;
    // No `--locale` was given, so this is the fake service's answer and not a constant of the
    // command.
    o.locale = speechDefault;
    o.backend = SpeechBackend::speech;
    o.root = AurenPaths::sessions();
    o.liveText = true;
    // This holds for a recording of both tracks; one of the microphone alone falls back to the
    // built-in one instead.
    o.microphone = MicrophoneSelection::systemDefault;
    o.nameSource = MeetingNameSource::defaultName;
    return o;
}

// Each row starts from `defaults()` and changes only what its arguments should change. The whole
// struct is then compared, so an option that also alters an unrelated field fails its row.
TEST(RecordStart, OptionsBecomeTheRecordingsOptions) {
    struct Case {
        Strings arguments;
        std::function<void(RecordingOptions&)> expected;
    };
    // A row with an empty change says that its arguments make no difference: `--default-name`
    // alone and `--screen off` equal giving nothing. The `--directory` row expects a normalized
    // path: `/tmp/murmel/../sessions/` loses the `..` step and the closing slash and becomes
    // `/tmp/sessions`.
    const std::vector<Case> cases{
        {{}, [](RecordingOptions&) {}},
        {{"--source", "mic"},
         [](RecordingOptions& o) {
             o.source = AudioSource::microphone;
             // `--source mic` changes the microphone as well as the source when `--microphone` is
             // absent.
             o.microphone = MicrophoneSelection::builtIn;
         }},
        {{"--source", "mic", "--microphone", "default"},
         [](RecordingOptions& o) {
             o.source = AudioSource::microphone;
             // Naming the default explicitly must win over the built-in fallback, so the command
             // has to tell an absent `--microphone` from one that says `default`.
             o.microphone = MicrophoneSelection::systemDefault;
         }},
        {{"--source", "system"}, [](RecordingOptions& o) { o.source = AudioSource::system; }},
        {{"--microphone", "built-in"}, [](RecordingOptions& o) { o.microphone = MicrophoneSelection::builtIn; }},
        {{"--name", "X"},
         [](RecordingOptions& o) {
             o.name = "X";
             // A given name counts as the user's own. In the next row `--default-name` keeps the
             // text `X` but leaves `nameSource` at `defaultName`.
             o.nameSource = MeetingNameSource::user;
         }},
        {{"--name", "X", "--default-name"}, [](RecordingOptions& o) { o.name = "X"; }},
        {{"--name", ""}, [](RecordingOptions& o) {
             // An empty name is still a given name: it is neither replaced by `Meeting` nor marked
             // as the default.
             o.name = "";
             o.nameSource = MeetingNameSource::user;
         }},
        {{"--default-name"}, [](RecordingOptions&) {}},
        {{"--languages", "fr-CA,en-CA"},
         [](RecordingOptions& o) {
             // The first language becomes the live locale. `languages` is filled only for two or
             // more, so the next row, with `fr-CA` alone, sets the locale and leaves the list
             // empty.
             o.locale = "fr-CA";
             o.languages = {"fr-CA", "en-CA"};
         }},
        {{"--languages", "fr-CA"}, [](RecordingOptions& o) { o.locale = "fr-CA"; }},
        {{"--languages", " fr_ca,,EN-us "},
         [](RecordingOptions& o) {
             // The text splits at its commas into ` fr_ca`, an empty entry and `EN-us `. The empty
             // one is dropped, the others lose their spaces, and the underscore and letter case
             // are put into the usual form, which gives `fr-CA` and `en-US`.
             o.locale = "fr-CA";
             o.languages = {"fr-CA", "en-US"};
         }},
        {{"--locale", "en-US", "--backend", "dictation"},
         [](RecordingOptions& o) {
             o.locale = "en-US";
             o.backend = SpeechBackend::dictation;
         }},
        {{"--directory", "/tmp/murmel/../sessions/"}, [](RecordingOptions& o) { o.root = "/tmp/sessions"; }},
        {{"--duration", "5", "--record-only", "--no-live-text", "--no-postprocess"},
         [](RecordingOptions& o) {
             // `--no-postprocess` is among the arguments but has no field here: it decides whether
             // the recording is handed a post-processing hook, not how it records.
             o.duration = 5.0;
             o.recordOnly = true;
             o.liveText = false;
         }},
        {{"--app", "org.mozilla.firefox", "--others-in-room", "--expected-speakers", "4"},
         [](RecordingOptions& o) {
             o.applicationBundleID = "org.mozilla.firefox";
             o.othersInRoom = true;
             o.expectedSpeakers = 4;
         }},
        // Kept as typed: the workflow stores the canonical upper-case form.
        {{"--session-id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
         [](RecordingOptions& o) { o.sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e"; }},
        {{"--screen", "off"}, [](RecordingOptions&) {}},
        {{"--screen", "display"}, [](RecordingOptions& o) { o.screen = ScreenCaptureTarget::display; }},
        {{"--screen", "main"}, [](RecordingOptions& o) { o.screen = ScreenCaptureTarget::main; }},
    };
    for (const auto& c : cases) {
        const auto command = parsed(c.arguments);
        command->validate();
        // A fresh copy for each row, so that one row's change cannot reach the next.
        RecordingOptions expected = defaults();
        c.expected(expected);
        EXPECT_EQ(command->recordingOptions({}), expected) << (c.arguments.empty() ? "" : c.arguments.front());
    }
    // A relative directory is taken from the current folder.
    EXPECT_EQ(parsed({"--directory", "meetings"})->recordingOptions({}).root,
              std::filesystem::current_path() / "meetings");
    // The vocabulary is handed in by the caller, not parsed from the arguments, and its strings
    // keep their spaces.
    EXPECT_EQ(parsed({})->recordingOptions({"Tavaro", " x "}).vocabulary, (Strings{"Tavaro", " x "}));
}

TEST(RecordStart, TheHelpShowsTheDiscussionAndHidesTheDefaultNameFlag) {
    const ToolRun run = runMurmel({"record", "start", "--help"});
    EXPECT_EQ(run.status, 0);
    const auto usage = run.out.find("Usage: murmel record start");
    const auto discussion = run.out.find("Exits 0 when the recording was saved");
    const auto options = run.out.find("--name");
    ASSERT_NE(usage, std::string::npos) << run.out;
    // The help is checked by position: usage first, then the discussion, then the options.
    EXPECT_LT(usage, discussion);
    // A missing discussion is caught here as well: `npos` is the largest value, so it cannot be
    // less than the position of the options.
    EXPECT_LT(discussion, options);
    EXPECT_EQ(run.out.find("--default-name"), std::string::npos) << run.out;
    // The default folder is shown with `~`, so the help does not depend on whose home folder it
    // runs in.
    EXPECT_NE(run.out.find("~/.local/share/Auren/Sessions"), std::string::npos);
    // The group lists start first, with its abstract only.
    const ToolRun group = runMurmel({"record"});
    // The spaces around the name match the command's entry in the list rather than the word
    // `start` inside a sentence.
    const auto start = group.out.find("  start ");
    ASSERT_NE(start, std::string::npos) << group.out;
    EXPECT_LT(start, group.out.find("  status "));
    EXPECT_EQ(group.out.find("Exits 0"), std::string::npos);
}

// ---- Vocabulary ---------------------------------------------------------------

TEST(RecordStart, AVocabularyFileThatIsMissingOrForeignIsAUsageErrorAndStays) {
    TemporaryFolder folder;
    const auto missing = folder / "missing.json";
    // The path is expected back in the sentence, so the user can see which file was looked for.
    ToolRun run = runMurmel({"record", "start", "--vocabulary-file", missing.string()});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err.rfind("Error: The vocabulary file " + missing.string() + " does not exist.\n", 0), 0u) << run.err;

    // Valid JSON, but with another `schemaVersion` and no `strings`: it stands for a file named by
    // mistake.
    const std::string settings = "{\n  \"theme\": \"dark\",\n  \"schemaVersion\": 3\n}\n";
    writeFile(folder / "settings.json", settings);
    run = runMurmel({"record", "start", "--vocabulary-file", (folder / "settings.json").string()});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err.rfind("Error: The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with strings).\n", 0),
              0u)
        << run.err;
    // A valid vocabulary is deleted once read, so a foreign file must be recognized before that
    // step. Comparing the content also rules out that it was rewritten.
    EXPECT_EQ(readFile(folder / "settings.json"), settings);

    // A refused option leaves even a valid file alone: validation comes first.
    writeFile(folder / "vocabulary.json", R"({"schemaVersion": 1, "strings": ["Tavaro"]})");
    // The vocabulary itself is fine and only the duration is refused. If the file were read before
    // validation, it would be gone and the user could not repeat the command with it.
    run = runMurmel({"record", "start", "--duration", "0", "--vocabulary-file", (folder / "vocabulary.json").string()});
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(entryExists(folder / "vocabulary.json"));
}

// Runs `record start` with these arguments in a tree over `services`; the exit status.
int runStart(RecordStart::Services services, const Strings& arguments) {
    // The command runs inside this process, so the fakes in `services` may refer to the calling
    // test's local variables. The tree turns exceptions into exit statuses, as the tests of
    // failing recordings need.
    CommandTree tree("murmel", "test", "0");
    tree.add(tree.root(), RecordStart::name, RecordStart::abstract, std::make_unique<RecordStart>(std::move(services)));
    // The tree picks the command by the first word, so its name goes before the arguments.
    Strings all{RecordStart::name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return tree.run(all);
}

TEST(RecordStart, AValidVocabularyIsReadDeletedAndHandedToTheRecordingEvenWhenItFails) {
    TemporaryFolder folder;
    const auto file = folder / "auren-vocabulary-1.json";
    writeFile(file, R"({"schemaVersion": 1, "strings": ["Tavaro", " Kubernetes "]})");
    std::optional<RecordingOptions> seen;
    // The fake notes the options and then fails, which shows that neither the hand-over nor the
    // deletion waits for a recording to succeed.
    const int status = runStart(fakeServices([&](const RecordingOptions& options) -> RecordingOutcome {
                                    seen = options;
                                    // Checked from inside the recording: a deletion that came only
                                    // afterwards would still satisfy the last check of this test.
                                    EXPECT_FALSE(entryExists(file));  // gone before the recording starts
                                    throw AurenError::unavailable("No microphone is available.");
                                }),
                                {"--vocabulary-file", file.string(), "--directory", folder.path().string()});
    EXPECT_EQ(status, 1);
    // Stops the test here if the recording was never called, because reading an empty optional
    // through `->` is undefined.
    ASSERT_TRUE(seen.has_value());
    // The spaces around the second string arrive as they were in the file.
    EXPECT_EQ(seen->vocabulary, (Strings{"Tavaro", " Kubernetes "}));
    EXPECT_FALSE(entryExists(file));
}

// ---- Outcome ------------------------------------------------------------------

RecordingOutcome outcome(StopReason reason) {
    // A clean outcome, with no transcript errors and no post-processing record, that the tests
    // then spoil in one respect at a time. The folder's name is the session's ID with `.auren`, as
    // in real session folders; the tests that name a session by its ID rely on this match.
    return RecordingOutcome{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "/data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren",
                            "complete", std::move(reason), "T1", {}, std::nullopt};
}

// Sets only the state and the message. Tests about single stages add them to `stages` afterwards,
// since the report also looks at those.
PostProcessingRecord processing(PostProcessingState state, std::optional<std::string> message) {
    PostProcessingRecord record;
    record.state = std::move(state);
    record.message = std::move(message);
    return record;
}

// Three statuses come out of these rows: 1 when the transcript or the capture failed, 3 when the
// audio is saved but post-processing fell short or the recording ended by itself for want of
// space, by sleep or by a long pause, and 0 otherwise. When several apply, the transcript error
// decides.
TEST(RecordStart, TheOutcomeDecidesWhatIsPrintedAndTheExitStatus) {
    const std::string saved = "Saved /data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren";
    const std::string diskLow =
        "The recording stopped because free disk space fell below 500 MB; the audio up to then is saved.";
    struct Case {
        std::string what;
        RecordingOutcome outcome;
        // The notes in the order they are printed, then the error sentence if there is one, then
        // the exit status.
        RecordStart::Report report;
    };
    std::vector<Case> cases;
    // Applies the change to a fresh outcome before storing it, so each row states only its
    // difference from a clean recording.
    auto add = [&](std::string what, StopReason reason, std::function<void(RecordingOutcome&)> change,
                   RecordStart::Report report) {
        auto o = outcome(std::move(reason));
        change(o);
        cases.push_back({std::move(what), std::move(o), std::move(report)});
    };
    const auto same = [](RecordingOutcome&) {};
    // The rows call `report` with the outcome alone, so this is the advice for a missing model and
    // an unnamed sessions folder: install first, then give the session by its full path.
    const std::string repair =
        " Run murmel setup --whisper, then murmel session deep-transcribe "
        "/data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren, to transcribe the meeting from its saved audio.";
    // The errors are joined with `; ` as they stand, which leaves `stopped.;` in the middle, and a
    // full stop is added only after the last one. The low-disk explanation is left out, and the
    // status is 1 instead of the 3 that the disk alone would give.
    add("transcript errors beat a low-disk stop", StopReason::diskLow,
        [](RecordingOutcome& o) { o.transcriptErrors = {"mic: The recognizer stopped.", "system: timed out"}; },
        {{saved}, "Audio saved; transcription needs retry: mic: The recognizer stopped.; system: timed out." + repair, 1});
    add("the last error's full stop is not doubled", StopReason::requested,
        [](RecordingOutcome& o) { o.transcriptErrors = {"mic: The recognizer stopped."}; },
        {{saved}, "Audio saved; transcription needs retry: mic: The recognizer stopped." + repair, 1});
    // Three notes at once fix their order: what post-processing said, where the audio is, and why
    // the recording stopped. Both troubles lead to the same status 3.
    add("failed post-processing and low disk", StopReason::diskLow,
        [](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::failed, "Speaker labelling failed: no voice data.");
        },
        {{"Speaker labelling failed: no voice data.", saved, diskLow}, std::nullopt, 3});
    // The explanation goes into the error and not the notes, unlike those for low disk space,
    // sleep and pause, and the status is 1 although audio was saved.
    add("capture failed", StopReason::captureFailed, same,
        {{saved},
         "Audio stayed unavailable for 10 minutes, so the recording ended. The audio recorded before that is saved.",
         1});
    add("duration", StopReason::duration, same, {{saved}, std::nullopt, 0});
    add("signal", StopReason::signal, same, {{saved}, std::nullopt, 0});
    add("long sleep", StopReason::sleepTimeout, same,
        {{saved, "The recording ended where the computer went to sleep for 15 minutes or more."}, std::nullopt, 3});
    add("long pause", StopReason::pauseTimeout, same,
        {{saved, "The recording ended after staying paused for 6 hours."}, std::nullopt, 3});
    add("partial post-processing", StopReason::duration,
        [](RecordingOutcome& o) { o.postProcessing = processing(PostProcessingState::partial, "Exports are missing."); },
        {{"Exports are missing.", saved}, std::nullopt, 3});
    // With no message to print, the status alone tells that post-processing failed.
    add("failed post-processing without a message", StopReason::duration,
        [](RecordingOutcome& o) { o.postProcessing = processing(PostProcessingState::failed, std::nullopt); },
        {{saved}, std::nullopt, 3});
    // A skipped run counts as nothing missing: its message stays unsaid and the status is 0.
    add("skipped post-processing", StopReason::duration,
        [](RecordingOutcome& o) { o.postProcessing = processing(PostProcessingState::skipped, "Too short."); },
        {{saved}, std::nullopt, 0});
    // Without speaker models the run succeeds and skips the labelling: the
    // recording is saved (0), and the reason is said.
    const std::string noModels =
        "No speaker labels: speaker models are not installed. Run murmel setup --speakers to install them.";
    add("speaker labelling skipped for missing speaker models", StopReason::duration,
        [&](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::succeeded, noModels);
            // All three stages that lead to speaker labels are skipped for the same reason,
            // although the run as a whole succeeded. That is what makes its message worth
            // printing.
            for (const auto& stage : {PostProcessingStage::render, PostProcessingStage::diarize,
                                      PostProcessingStage::align}) {
                o.postProcessing->stages.push_back({stage, StageResult::skipped, "Speaker models are not installed."});
            }
        },
        {{noModels, saved}, std::nullopt, 0});
    // The opposite of the case before: `diarize` is skipped but `align` succeeded, so no labels
    // are missing and the run's message is not printed. One skipped stage is therefore not enough
    // to tell.
    add("labels aligned with no track to diarize", StopReason::duration,
        [](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::succeeded, "Moved 1 edited transcript file aside.");
            o.postProcessing->stages = {
                {PostProcessingStage::diarize, StageResult::skipped, "No track needs speaker labels."},
                {PostProcessingStage::align, StageResult::succeeded, std::nullopt}};
        },
        {{saved}, std::nullopt, 0});
    // Word fixes that could not ask the local model because it is not
    // installed: said with the command that installs it, whatever else the
    // run did; another reason (the setting is off) is not.
    const std::string wordFixesNoModel =
        "No misheard words to fix. The word list's often-heard-as phrases were not checked: " +
        std::string(TidyModel::missingModelMessage);
    // The stage's own message ends with the shared `missingModelMessage`; the report is expected
    // to recognize that reason and print this sentence in its place, not the stage's text.
    const std::string installIt =
        "Words the word list may have heard wrong were not checked: the Tidy Up model is not installed. Run murmel "
        "setup --tidy-model to install it (about 5.7 GB).";
    add("word fixes without the local model", StopReason::duration,
        [&](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::succeeded, std::nullopt);
            o.postProcessing->stages = {{PostProcessingStage::wordFixes, StageResult::succeeded, wordFixesNoModel}};
        },
        {{installIt, saved}, std::nullopt, 0});
    // The two notes do not displace each other: the run's message comes first, then the install
    // command, then the saved folder. The status 3 comes from the partial run, since the same
    // word-fix message above ends with 0.
    add("word fixes without the local model in a partial run", StopReason::duration,
        [&](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::partial, "Exports are missing.");
            o.postProcessing->stages = {{PostProcessingStage::wordFixes, StageResult::succeeded, wordFixesNoModel}};
        },
        {{"Exports are missing.", installIt, saved}, std::nullopt, 3});
    // The text has the same opening as the missing-model message and differs only in its reason,
    // so the report has to look at the reason and not at the beginning.
    add("word fixes with the local model turned off", StopReason::duration,
        [&](RecordingOutcome& o) {
            o.postProcessing = processing(PostProcessingState::succeeded, std::nullopt);
            o.postProcessing->stages = {
                {PostProcessingStage::wordFixes, StageResult::succeeded,
                 "No misheard words to fix. The word list's often-heard-as phrases were not checked: " +
                     std::string(aiFixOffReason) + "."}};
        },
        {{saved}, std::nullopt, 0});
    for (const auto& c : cases) EXPECT_EQ(RecordStart::report(c.outcome), c.report) << c.what;

    EXPECT_EQ(RecordStart::automaticStopExplanation(StopReason::diskLow), diskLow);
    // `StopReason` can hold any text, so a reason this version does not know must give no
    // explanation instead of a wrong one.
    EXPECT_EQ(RecordStart::automaticStopExplanation(StopReason("someday")), std::nullopt);
}

// With the Whisper model installed the report ends its saved lines with the
// command that makes the final transcript; a recording whose transcript
// needs a retry, or without the model, does not name it.
TEST(RecordStart, WithTheWhisperModelTheReportNamesTheFinalTranscriptCommand) {
    const std::string saved = "Saved /data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren";
    const std::string deep =
        "A Whisper model is installed: run murmel session deep-transcribe "
        "/data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren for the final transcript.";
    const std::string sleep = "The recording ended where the computer went to sleep for 15 minutes or more.";
    // The third argument says whether the model is installed. A clean stop then has the command as
    // its second and last note.
    EXPECT_EQ(RecordStart::report(outcome(StopReason::requested), std::nullopt, true),
              (RecordStart::Report{{saved, deep}, std::nullopt, 0}));
    EXPECT_EQ(RecordStart::report(outcome(StopReason::sleepTimeout), std::nullopt, true),
              (RecordStart::Report{{saved, deep, sleep}, std::nullopt, 3}))
        << "the reason for the status stays the last line";
    EXPECT_EQ(RecordStart::report(outcome(StopReason::requested), std::nullopt, false),
              (RecordStart::Report{{saved}, std::nullopt, 0}));
    // The model is installed here as well, but the error already names a command for the same
    // session, so the notes keep only the saved folder.
    RecordingOutcome retry = outcome(StopReason::requested);
    retry.transcriptErrors = {"mic: timed out"};
    EXPECT_EQ(RecordStart::report(retry, std::nullopt, true).notes, (std::vector<std::string>{saved}));
    // A capture failure also drops the suggestion, although this outcome has no transcript errors.
    EXPECT_EQ(RecordStart::report(outcome(StopReason::captureFailed), std::nullopt, true).notes,
              (std::vector<std::string>{saved}));
}

// A transcript left incomplete ends with the command that transcribes the
// whole meeting again: the session by its ID where the tool finds it by
// that, else by its folder; without the Whisper model, after installing it.
TEST(RecordStart, ATranscriptThatNeedsARetryNamesTheCommandThatRepairsIt) {
    RecordingOutcome retry = outcome(StopReason::requested);
    retry.transcriptErrors = {"mic: The recognizer failed to decode."};
    struct Case {
        bool model;
        // The folder in which the tool looks sessions up by ID; the outcome's own folder lies in
        // `/data/Sessions`.
        std::string sessionsFolder;
        std::string note;
    };
    // The first row's folder is the session's parent, so the ID is enough. The second row's is
    // another folder, so the full path is given. The third differs from the first by a closing
    // slash, which must not make it a different folder; without the model its command follows the
    // installation.
    const std::vector<Case> cases{
        {true, "/data/Sessions",
         "Run murmel session deep-transcribe E621E1F8-C36C-495A-93FC-0C247A3E6E5F to transcribe the meeting from its "
         "saved audio."},
        {true, "/home/ann/Sessions",
         "Run murmel session deep-transcribe /data/Sessions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.auren to transcribe "
         "the meeting from its saved audio."},
        {false, "/data/Sessions/",
         "Run murmel setup --whisper, then murmel session deep-transcribe E621E1F8-C36C-495A-93FC-0C247A3E6E5F, to "
         "transcribe the meeting from its saved audio."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessionsFolder);
        EXPECT_EQ(RecordStart::report(retry, std::nullopt, c.model, c.sessionsFolder).error,
                  "Audio saved; transcription needs retry: mic: The recognizer failed to decode. " + c.note);
    }
}

TEST(RecordStart, TheFinalTranscriptCommandTakesTheFolderAsOneShellWord) {
    // A path of plain characters stays as it is. One with a space or `$(` is put in single quotes,
    // in which the shell expands nothing. A single quote cannot stand inside such quotes, so
    // `Ann's` becomes `'Ann'\''s'`: close, an escaped quote, open again. The doubled backslash is
    // only C++ spelling.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann/Sessions/A1.auren", "/home/ann/Sessions/A1.auren"},
        {"/home/ann/My Meetings/A1.auren", "'/home/ann/My Meetings/A1.auren'"},
        {"/home/ann/$(rm -rf ~)/A1.auren", "'/home/ann/$(rm -rf ~)/A1.auren'"},
        {"/home/ann/Ann's/A1.auren", "'/home/ann/Ann'\\''s/A1.auren'"},
    };
    for (const auto& [folder, word] : cases)
        EXPECT_EQ(finalTranscriptNote(folder),
                  "A Whisper model is installed: run murmel session deep-transcribe " + word + " for the final transcript.")
            << folder;
}

// Two functions work out the same status, one for the command line and one for the app. All 96
// combinations are compared (8 reasons, 6 processing states, with and without transcript errors),
// so a rule changed in one of them shows up here.
TEST(RecordStart, TheReportsStatusIsTheInAppLaunchersExitCode) {
    const StopReason reasons[] = {StopReason::requested,    StopReason::signal,        StopReason::duration,
                                  StopReason::diskLow,      StopReason::sleepTimeout,  StopReason::captureFailed,
                                  StopReason::pauseTimeout, StopReason::interrupted};
    const std::optional<PostProcessingState> states[] = {std::nullopt,
                                                         PostProcessingState::running,
                                                         PostProcessingState::succeeded,
                                                         PostProcessingState::partial,
                                                         PostProcessingState::failed,
                                                         PostProcessingState::skipped};
    for (const auto& reason : reasons) {
        for (const auto& state : states) {
            for (const bool errors : {false, true}) {
                auto o = outcome(reason);
                if (state) o.postProcessing = processing(*state, "Labelling fell short.");
                if (errors) o.transcriptErrors = {"mic: timed out"};
                // No expected number is written down: this test holds only that the two agree, and
                // the outcome table above holds what the values are.
                EXPECT_EQ(RecordStart::report(o).status, recordingExitCode(o))
                    << reason.rawValue << " " << (state ? state->rawValue : "-") << " " << errors;
            }
        }
    }
}

// A hangup (the terminal closed) ends a clean save with 128 + SIGHUP; an
// interrupt or a termination with the outcome's own status, as does a
// hangup whose recording has more to say.
TEST(RecordStart, TheReportEndsTheCommandWithItsStatus) {
    // The reason and the signal are separate because they can differ: in the last case the disk
    // ran low and a hangup arrived as well.
    struct Case {
        StopReason reason;
        std::optional<int> stopSignal;
        bool transcriptErrors;
        int status;
    };
    const Case cases[] = {
        {StopReason::duration, std::nullopt, false, 0}, {StopReason::captureFailed, std::nullopt, false, 1},
        {StopReason::diskLow, std::nullopt, false, 3},  {StopReason::signal, SIGINT, false, 0},
        {StopReason::signal, SIGTERM, false, 0},        {StopReason::signal, SIGHUP, false, 129},
        {StopReason::signal, SIGHUP, true, 1},          {StopReason::diskLow, SIGHUP, false, 3},
    };
    for (const auto& c : cases) {
        // The lambda keeps a reference to the row, which outlives it because the command finishes
        // within this pass of the loop.
        const auto services = fakeServices(
            [&c](const RecordingOptions&) {
                auto o = outcome(c.reason);
                if (c.transcriptErrors) o.transcriptErrors = {"mic: timed out"};
                return o;
            },
            c.stopSignal);
        // `SIGHUP` is 1, so a clean save after a hangup gives 128 + 1 = 129. With transcript
        // errors the outcome's own status is 1, and with a low disk it is 3; both are kept,
        // because the signal replaces only a status of 0.
        EXPECT_EQ(runStart(services, {"--locale", "en-US"}), c.status)
            << c.reason.rawValue << " " << c.stopSignal.value_or(0) << " " << c.transcriptErrors;
    }
}

TEST(RecordStart, PostProcessingFollowsTheRecordingWithItsStopReasonUnlessTurnedOff) {
    TemporaryFolder root;
    const auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                              .source = AudioSource::microphone,
                                                              .locale = "en-US",
                                                              .backend = SpeechBackend::speech,
                                                              .env = testsupport::testEnv()});
    // The session's log says `diskLow` while the fake recording below reports `duration`. The
    // options are expected to carry `diskLow`, which shows that the reason is read from the
    // session when the hook runs, not taken from the outcome.
    archive->recordEvent("captureStopped", {{"reason", "diskLow"}});
    PostProcessingRecord processed;
    processed.state = PostProcessingState::succeeded;
    // A distinct run ID, so that comparing the record later shows the hook's result coming back
    // unchanged.
    processed.runID = "RUN-7";

    // The arguments, whether the recording gets the hook, and whether it
    // searches the echo check's windows while it records for it.
    const std::tuple<Strings, bool, bool> cases[] = {{{}, true, true},
                                                     {{"--source", "mic"}, true, false},
                                                     {{"--no-postprocess"}, false, false},
                                                     {{"--source", "mic", "--no-postprocess"}, false, false},
                                                     {{"--record-only"}, false, false},
                                                     {{"--record-only", "--no-postprocess"}, false, false}};
    for (const auto& [arguments, hooked, followed] : cases) {
        SCOPED_TRACE(arguments.empty() ? "no flags" : arguments.back());
        // Declared inside the loop so that a callback kept from one row cannot pass for that of
        // the next.
        RecordingDependencies::PostProcess handed;
        RecordingDependencies::FollowSavedAudio following;
        std::vector<PostProcessingOptions> made;
        auto services = fakeServices();
        services.record = [&](const RecordingOptions&, RecordingDependencies::PostProcess postProcess,
                              RecordingDependencies::FollowSavedAudio follow) {
            // The callbacks are kept instead of called. The test can then check that nothing was
            // prepared early and call the hook itself.
            handed = std::move(postProcess);
            following = std::move(follow);
            return RecordStart::Services::Recorded{outcome(StopReason::duration)};
        };
        services.makePostProcessHook = [&](const PostProcessingOptions& options) -> RecordingDependencies::PostProcess {
            made.push_back(options);
            return [&](const std::filesystem::path& session, std::shared_ptr<ProcessingLease>,
                       RecordingDependencies::ProgressCallback, std::stop_token) {
                EXPECT_EQ(session, archive->directory());
                return processed;
            };
        };
        Strings all{"--locale", "en-US"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(runStart(services, all), 0);
        // An assertion, because the hook is called below, and calling an empty `std::function`
        // would throw.
        ASSERT_EQ(static_cast<bool>(handed), hooked);
        ASSERT_EQ(static_cast<bool>(following), followed);
        EXPECT_TRUE(made.empty());  // made only once the recording calls the hook
        // Without a hook there is nothing more to call; the empty `made` above has already shown
        // that no options were prepared.
        if (!hooked) continue;
        // The fake ignores the lease, the progress callback and the stop token, so null and empty
        // values will do here.
        EXPECT_EQ(handed(archive->directory(), nullptr, {}, {}), processed);
        ASSERT_EQ(made.size(), 1u);
        // The windows searched while recording reach the post-processing.
        EXPECT_EQ(made.front().echoWindows != nullptr, followed);
        PostProcessingOptions expected;
        expected.stopReason = StopReason::diskLow;
        // The windows are made by the command and cannot be predicted, so the pointer is copied
        // and the comparison is left to cover the other fields. Whether it is set at all was
        // checked just above.
        expected.echoWindows = made.front().echoWindows;
        EXPECT_EQ(made.front(), expected);
    }
}

// ---- Recording against a private sound server ---------------------------------

const std::string stopHint = "Press Ctrl-C to stop. Source labels identify tracks, not individual speakers.";

// Checks what a finished recording printed and left; its session folder.
std::filesystem::path checkSaved(const ToolRun& run, const std::filesystem::path& sessions, const std::string& reason) {
    // The ID is not chosen by the test: it is read from what the tool printed, and the folder is
    // then derived from it.
    const std::string id = recordedSessionID(run.err);
    EXPECT_FALSE(id.empty()) << run.err;
    const auto folder = sessions / (id + ".auren");
    EXPECT_NE(run.err.find("Recording " + id + ": Meeting\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Audio archive: " + folder.string() + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(stopHint + "\n"), std::string::npos) << run.err;
    // Being the last line also proves that nothing followed it, such as a warning or an error from
    // post-processing.
    EXPECT_TRUE(run.err.ends_with("\nSaved " + folder.string() + "\n")) << run.err;
    const nlohmann::json status = statusOf(folder);
    EXPECT_EQ(status.value("phase", ""), "exited") << status.dump();
    // Reading a missing key of a constant JSON object with `[]` is not allowed, so `contains` goes
    // first. A session without an exit then compares as an empty reason and fails with its whole
    // status shown.
    EXPECT_EQ(status.contains("exit") ? status["exit"].value("reason", "") : "", reason) << status.dump();
    return folder;
}

// Checks the log a recording left: one file, recorder-<ID>.log, in the
// private log folder of the state folder, with the recording's start and
// its stop for `reason`.
void checkRecorderLog(const std::filesystem::path& scratch, const std::string& id, const std::string& reason) {
    const auto logs = scratch / "state" / "Auren" / "Logs";
    std::vector<std::string> names;
    // The iterator would throw on a missing folder; skipping it leaves `names` empty, and the next
    // assertion reports the missing log.
    if (std::filesystem::is_directory(logs)) {
        for (const auto& entry : std::filesystem::directory_iterator(logs)) names.push_back(entry.path().filename());
    }
    ASSERT_EQ(names, std::vector<std::string>{"recorder-" + id + ".log"});
    // Octal modes: only the owner may open the folder and read or write the log.
    EXPECT_EQ(permissionsOf(logs), 0700u);
    const auto log = logs / names.front();
    EXPECT_EQ(permissionsOf(log), 0600u);
    const std::string text = readFile(log);
    // The text names the microphone track, so this helper fits recordings made with `--source mic`
    // only.
    EXPECT_NE(text.find("Session " + id + " started recording (mic)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Session " + id + " stopped capture (" + reason + ")\n"), std::string::npos) << text;
}

TEST(RecordStart, RecordsTheDefaultInputUntilItsDurationAndSavesIt) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    const ToolRun run = runMurmel({"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                                   "--duration", "5", "--directory", sessions.string()},
                                  scratchEnvironment(scratch.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto folder = checkSaved(run, sessions, "duration");
    checkRecorderLog(scratch.path(), recordedSessionID(run.err), "duration");
    EXPECT_TRUE(entryExists(folder / "audio" / "mic" / "000001.caf"));
    // Status 0 and a first chunk would also fit a recording cut short, so the track's length is
    // checked against the five seconds asked for.
    EXPECT_TRUE(holdsAudioUntil(folder, "mic", 5.0));
    // The microphone was the only source, so the other track may hold no audio.
    EXPECT_EQ(secondsOfAudio(folder / "audio" / "system"), 0.0);
}

// Waits until the first audio chunk of the recording that `error` (its
// standard error so far) names is on disk: a loaded machine may start the
// sound server's stream late, and a stop should find audio to save.
void waitForFirstChunk(const std::filesystem::path& sessions, const std::string& error) {
    const auto firstChunk = sessions / (recordedSessionID(error) + ".auren") / "audio" / "mic" / "000001.caf";
    // Gives up after a minute without failing; the caller's own check for saved audio then reports
    // the problem. The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!entryExists(firstChunk) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The line `record status` lists for the session, without its ID.
std::string listedStatus(const std::filesystem::path& sessions, const std::string& id,
                         const std::map<std::string, std::string>& environment) {
    const ToolRun listed = runMurmel({"record", "status", "--directory", sessions.string()}, environment);
    for (const auto& line : linesOf(listed.out)) {
        // The tab after the ID makes sure the whole first field matched. Both are cut off, so the
        // result begins with the state, as in `complete`, a tab and `Meeting`.
        if (line.starts_with(id + "\t")) return line.substr(id.size() + 1);
    }
    // This text cannot begin with a state, so the caller's check fails and shows what the tool
    // printed.
    return "(not listed) " + listed.out + listed.err;
}

// A closed terminal's hangup stops and saves like the others, and says so
// with 128 + SIGHUP; the session is listed as saved with its chunks.
TEST(RecordStart, AnInterruptATerminationOrAHangupSavesTheRecording) {
    // Its microphone runs between the recordings, as a sound card does.
    PrivatePulseServer pulse({.runningMicrophone = true});
    const std::pair<int, int> cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 129}};
    for (const auto& [signal, expected] : cases) {
        SCOPED_TRACE(signal);
        // Each signal gets its own folders, since the log check expects exactly one recorder log
        // in them.
        RecordingScratch scratch;
        const auto sessions = scratch / "meetings";
        // The duration only ends a recording whose stop went unheard.
        ToolProcess process(murmelPath(),
                            {"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                             "--duration", "60", "--directory", sessions.string()},
                            scratchEnvironment(scratch.path()));
        process.closeInput();
        // The hint shows that the recording has begun; a signal sent earlier would test an
        // interrupted start instead.
        ASSERT_NE(process.errorUntil(stopHint).find(stopHint), std::string::npos) << process.error();
        // Stopped once audio is on disk: there is audio to save.
        waitForFirstChunk(sessions, process.error());
        ::kill(process.pid(), signal);
        const int status = process.finish();
        // The tool has to catch the signal and exit by itself. Had the signal killed it,
        // `WEXITSTATUS` would have no meaning.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ToolRun run{WEXITSTATUS(status), process.output(), process.error()};
        EXPECT_EQ(run.status, expected) << run.err;
        const auto folder = checkSaved(run, sessions, "signal");
        checkRecorderLog(scratch.path(), recordedSessionID(run.err), "signal");
        EXPECT_GT(secondsOfAudio(folder / "audio" / "mic"), 0.0);
        const std::string listed =
            listedStatus(sessions, recordedSessionID(run.err), scratchEnvironment(scratch.path()));
        EXPECT_TRUE(listed.starts_with("complete\tMeeting\t")) << listed;
        // The session must be listed with the audio it saved, not only with a finished state.
        EXPECT_FALSE(listed.ends_with("\t0 saved chunks")) << listed;
    }
}

// Whether a thread of `pid` comes to wait in a write to its standard error
// (within a minute).
bool waitsToWriteStandardError(pid_t pid) {
    // Linux lists each thread of a process here, and a thread's `syscall` entry shows the call it
    // is blocked in: the number first, then the arguments in hexadecimal.
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // With an error code, opening the folder of a process that has already ended gives an
        // empty loop instead of an exception.
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream file(task.path() / "syscall");
            long number = -1;
            std::string descriptor;
            // For a thread that is running, the entry holds the word `running`, so reading a
            // number fails and the thread is passed over. The first argument of `write` is the
            // descriptor, and `0x2` is standard error.
            if (file >> number >> descriptor && number == SYS_write && descriptor == "0x2") return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// After the audio is saved, a second Ctrl-C, SIGTERM or SIGHUP ends the
// process by the signal itself, with one line that says where the audio is
// and which command finishes the transcript: by the session's ID in the
// sessions folder the tool looks IDs up in, else by its path. The recorder's
// standard error is kept full from before the first signal, so the second
// one comes while it still writes that the audio is saved.
TEST(RecordStart, ASecondSignalAfterTheAudioIsSavedNamesTheCommandThatFinishesTheTranscript) {
    PrivatePulseServer pulse({.runningMicrophone = true});
    const std::string saving =
        "Audio saved. Finishing transcription; Ctrl-C exits processing and preserves the audio archive.";
    // The second signal, and whether the sessions lie in the folder the tool searches by ID. The
    // first signal is `SIGINT` in each case.
    const std::pair<int, bool> cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, true}};
    for (const auto& [second, defaultFolder] : cases) {
        SCOPED_TRACE(second);
        RecordingScratch scratch;
        const auto environment = scratchEnvironment(scratch.path());
        const std::filesystem::path sessions =
            defaultFolder ? std::filesystem::path(environment.at("AUREN_DATA_DIR")) : scratch / "meetings";
        Strings arguments{"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                          "--duration", "60"};
        if (!defaultFolder) arguments.insert(arguments.end(), {"--directory", sessions.string()});
        ToolProcess process(murmelPath(), arguments, environment);
        process.closeInput();
        ASSERT_NE(process.errorUntil(stopHint).find(stopHint), std::string::npos) << process.error();
        // Read now, while standard error can still be followed; it is filled before the stop and
        // the rest comes only at the end.
        const std::string id = recordedSessionID(process.error());
        const auto folder = sessions / (id + ".auren");
        waitForFirstChunk(sessions, process.error());
        process.fillError();
        ::kill(process.pid(), SIGINT);
        // A blocked write shows that the first signal was handled and the recorder has come to its
        // message. Without this wait the second signal could arrive while the audio is still being
        // saved.
        ASSERT_TRUE(waitsToWriteStandardError(process.pid()));
        ::kill(process.pid(), second);
        const int status = process.finish();
        // The parent must see a death by signal, not an exit with 128 plus its number; shells and
        // scripts tell the two apart.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << "\n" << process.error();
        EXPECT_EQ(WTERMSIG(status), second);
        const std::string notice = "Stopped before the transcript was finished; the audio is saved in " +
                                   folder.string() + ". Run murmel session recover " +
                                   (defaultFolder ? id : folder.string()) + " to finish it.";
        const auto lines = linesOf(process.error());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), notice) << process.error();
        // Counted as well as found last, because a notice written twice would also end with the
        // right line.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1) << process.error();
        // The message that was stuck in the full pipe must come out whole too, not be cut or mixed
        // with the notice.
        EXPECT_NE(std::find(lines.begin(), lines.end(), saving), lines.end()) << process.error();
        EXPECT_GT(secondsOfAudio(folder / "audio" / "mic"), 0.0);
    }
}

// The meeting's sentences, read by flite, playing into a microphone of
// their own that becomes the default input.
std::unique_ptr<PrivatePulseServer::Player> playSpeech(const PrivatePulseServer& pulse,
                                                       const std::filesystem::path& folder) {
    std::string text;
    // The full stop and space keep the sentences apart, so that they are read as separate ones.
    for (const auto& sentence : meetingSentences()) text += sentence + ". ";
    const auto wav = folder / "speech.wav";
    fliteSpeech(wav, text);
    // A null sink plays to no device, but what is sent to it can be recorded from its monitor. The
    // next module presents that monitor as a source of its own, `voicemic`, so whatever is played
    // into `voice-feed` is heard as microphone input.
    pulse.loadModule("module-null-sink", {"sink_name=voice-feed", "rate=48000", "channels=1", "channel_map=mono"});
    pulse.loadModule("module-remap-source", {"source_name=voicemic", "master=voice-feed.monitor", "format=float32le",
                                             "rate=48000", "channels=1", "channel_map=mono",
                                             "source_properties=device.description=voicemic"});
    // The recordings use `--microphone default`, so the new source must be the default before they
    // start.
    pulse.setDefaultSource("voicemic");
    // The player's stream follows the default sink, so it stays there.
    pulse.setDefaultSink("voice-feed");
    return pulse.play(wav);
}

TEST(RecordStart, ARecordingIsPostProcessedUnlessTurnedOff) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto speech = playSpeech(pulse, scratch.path());
    const auto sessions = scratch / "meetings";
    const Strings arguments{"record",  "start",    "--source", "mic",    "--microphone", "default",
                            "--locale", "en-US", "--duration", "5", "--directory",  sessions.string()};

    // Post-processing is on by default, so this first run needs no flag for it.
    const ToolRun run = runMurmel(arguments, scratchEnvironment(scratch.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto folder = checkSaved(run, sessions, "duration");
    EXPECT_TRUE(entryExists(folder / "postprocess.json"));
    // The speech heard is exported under its track.
    EXPECT_NE(readFile(folder / "exports" / "transcript.md").find("**Microphone**"), std::string::npos);

    Strings turnedOff = arguments;
    turnedOff.push_back("--no-postprocess");
    // Index 9 is the value after `--duration`: `record` is 0 and the flag itself is 8. Adding or
    // moving an argument above changes this index.
    turnedOff[9] = "2";  // the duration
    const ToolRun skipped = runMurmel(turnedOff, scratchEnvironment(scratch.path()));
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    // Both runs share the sessions folder, and each session is found by the ID its own run
    // printed, so the first one's exports cannot be taken for the second's.
    const auto bare = checkSaved(skipped, sessions, "duration");
    EXPECT_FALSE(entryExists(bare / "postprocess.json"));
    EXPECT_FALSE(entryExists(bare / "exports" / "transcript.md"));
}

TEST(RecordStartWithoutBuiltInMicrophone, TheUserIsToldToRecordTheDefaultInput) {
    PrivatePulseServer pulse;  // its one microphone is no built-in one
    RecordingScratch scratch;
    // No `--microphone` is given, so a recording of the microphone alone asks for the built-in
    // one.
    const ToolRun run = runMurmel({"record", "start", "--source", "mic", "--locale", "en-US", "--duration", "5",
                                   "--directory", (scratch / "meetings").string()},
                                  scratchEnvironment(scratch.path()));
    EXPECT_EQ(run.status, 1);
    // The whole of standard error is compared: this is a failure of the computer's equipment, so
    // it ends with status 1 and without the usage text.
    EXPECT_EQ(run.err, "Error: This computer has no built-in microphone; record with --microphone default.\n");
}

TEST(RecordStart, AStartThatFailsBeforeAnyAudioLeavesNoMeetingBehind) {
    PrivatePulseServer pulse;
    // Text that is not UTF-8 is a usage error, 64; a request that cannot be met on this computer
    // ends with 1. The byte `\xe9` begins a longer UTF-8 sequence that never follows, and `\xff`
    // occurs nowhere in UTF-8.
    const struct {
        Strings arguments;
        int status;
        std::string error;  // the first line of standard error
    } cases[] = {
        {{"--name", "caf\xe9", "--source", "mic", "--microphone", "default"}, 64, "Error: --name must be UTF-8 text."},
        {{"--source", "system", "--app", "app\xff"}, 64, "Error: --app must be UTF-8 text."},
        {{"--source", "system", "--app", "no-such-app"}, 1, "Error: No running application matches no-such-app."},
        // Options that would only fail after the meeting are refused before it.
        {{"--app", "no-such-app"}, 1, "Error: No running application matches no-such-app."},
        {{"--locale", "xx-YY"}, 1, "Error: Speech transcription does not support xx-YY."},
        {{"--languages", "en-US,xx-YY", "--source", "mic", "--microphone", "default"},
         1,
         "Error: Speech transcription does not support xx-YY."},
    };
    for (const auto& c : cases) {
        RecordingScratch scratch;
        const auto sessions = scratch / "meetings";
        Strings command{"record", "start", "--duration", "5", "--directory", sessions.string()};
        // `--locale` and `--languages` may not be combined, so adding a locale to a row that names
        // a language would replace the error under test with that refusal.
        const bool languageGiven = std::find_if(c.arguments.begin(), c.arguments.end(), [](const std::string& a) {
                                       return a == "--locale" || a == "--languages";
                                   }) != c.arguments.end();
        if (!languageGiven) command.insert(command.end(), {"--locale", "en-US"});
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = runMurmel(command, scratchEnvironment(scratch.path()));
        EXPECT_EQ(run.status, c.status) << c.error;
        // Only the first line is compared, because the usage errors are followed by the usage
        // text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.error) << run.err;
        // The folder may have been created before the failure; what counts is that no session was
        // left in it.
        EXPECT_TRUE(!entryExists(sessions) || std::filesystem::is_empty(sessions)) << c.error;
        if (entryExists(sessions)) EXPECT_TRUE(SessionCatalog::list(sessions, std::chrono::system_clock::now(), testsupport::testEnv()).empty());
    }
}

// A meeting language whose model is missing lets the recording go on: it
// is said before the recording starts, not only after the meeting.
TEST(RecordStart, AMeetingLanguageWithoutItsModelIsSaidBeforeTheRecordingStarts) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const ToolRun run = runMurmel({"record", "start", "--languages", "en-US,fr-CA", "--source", "mic", "--microphone",
                                   "default", "--duration", "2", "--no-postprocess", "--directory",
                                   (scratch / "meetings").string()},
                                  scratchEnvironment(scratch.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string warning =
        "French (Canada) will not be transcribed after the meeting unless its speech model is installed by then: run "
        "murmel setup --locale fr-CA.";
    // The tool's text is split into lines so that the order of two of them can be compared by
    // position.
    const auto lines = linesOf(run.err);
    const auto said = std::find(lines.begin(), lines.end(), warning);
    ASSERT_NE(said, lines.end()) << run.err;
    const auto started = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.starts_with("Recording "); });
    // Both iterators belong to the same vector, so the smaller one is the line printed earlier.
    EXPECT_LT(said, started) << run.err;
}

// A second recording of the same devices at once says so when it starts,
// and records; the first says nothing.
TEST(RecordStart, ASecondRecordingOfTheSameDevicesSaysSoAtItsStart) {
    PrivatePulseServer pulse({.runningMicrophone = true});
    RecordingScratch scratch;
    const auto environment = scratchEnvironment(scratch.path());
    const Strings microphone{"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                             "--no-postprocess", "--no-live-text", "--directory", (scratch / "meetings").string()};
    Strings first = microphone;
    first.insert(first.end(), {"--duration", "60"});
    ToolProcess running(murmelPath(), first, environment);
    running.closeInput();
    // The first recording must be under way before the second starts, or there would be nothing to
    // warn about.
    ASSERT_NE(running.errorUntil(stopHint).find(stopHint), std::string::npos) << running.error();

    const std::string warning =
        "Another recording is already recording the default input; this one records the same audio. Stop one of "
        "them with Ctrl-C or murmel record stop.";
    // A few seconds, as the other recordings here: on a busy machine the first
    // buffer of a one-second recording can come after its end.
    Strings second = microphone;
    second.insert(second.end(), {"--duration", "3"});
    const ToolRun same = runMurmel(second, environment);
    EXPECT_EQ(same.status, 0) << same.err;
    // The warning is expected before all other output, while the user can still decide to stop one
    // of the two.
    EXPECT_EQ(same.err.rfind(warning + "\n", 0), 0u) << same.err;
    // The system audio is no device of the first.
    const ToolRun other = runMurmel({"record", "start", "--source", "system", "--locale", "en-US", "--no-postprocess",
                                     "--duration", "3", "--directory", (scratch / "meetings").string()},
                                    environment);
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err.find("Another recording"), std::string::npos) << other.err;

    ::kill(running.pid(), SIGINT);
    const int status = running.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << running.error();
    // Read after the first recording has ended, so this covers all that it printed, including the
    // time when the others joined.
    EXPECT_EQ(running.error().find("Another recording"), std::string::npos) << running.error();
}

// The system track starts a little after the microphone's; that is no gap,
// and the transcript of a two-track meeting does not open with one.
TEST(RecordStart, ATwoTrackMeetingsTranscriptOpensWithoutAGap) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    // No `--source` is given, and the default records both tracks.
    const ToolRun run = runMurmel({"record", "start", "--locale", "en-US", "--duration", "3", "--directory",
                                   sessions.string()},
                                  scratchEnvironment(scratch.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto folder = checkSaved(run, sessions, "duration");
    // Without audio on the system track there would be no later start to mistake for a gap, and
    // the check below would prove nothing.
    EXPECT_GT(secondsOfAudio(folder / "audio" / "system"), 0.0);
    const std::string transcript = readFile(folder / "exports" / "transcript.md");
    EXPECT_EQ(transcript.find("No audio"), std::string::npos) << transcript;
}

TEST(RecordStartRecordingsFolder, OneThatCannotExistIsSaidSoBeforeAnyFreeSpaceCheck) {
    RecordingScratch scratch;
    // A plain file where a parent folder is needed, so creating the folder below it must fail.
    writeFile(scratch / "file", "not a folder");
    // The two causes differ: `/proc` is kept by the kernel and takes no new folders, and the
    // second path runs through a file. Both must reach the user with their own reason.
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {"/proc/nope", "No such file or directory"},
        {scratch / "file" / "meetings", "must be a folder"},
    };
    for (const auto& [folder, reason] : cases) {
        const ToolRun run = runMurmel({"record", "start", "--source", "mic", "--microphone", "default", "--locale",
                                       "en-US", "--directory", folder.string()},
                                      scratchEnvironment(scratch.path()));
        EXPECT_EQ(run.status, 1) << folder;
        const std::string start = "Error: Cannot create the recordings folder " + folder.string() + ": ";
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        // A message about free space would mean that the check of the disk ran first and hid the
        // real cause.
        EXPECT_EQ(run.err.find("free"), std::string::npos) << run.err;
        // The only line break is the last character, so the error is a single line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(RecordStartScreen, OneThatCannotBeCapturedIsSaidOnceAndTheAudioRecorded) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    auto environment = scratchEnvironment(scratch.path());
    environment["DISPLAY"] = "";  // removed: no X server to reach
    environment["XDG_SESSION_TYPE"] = "";
    // No duration of speech matters here: the screen is asked for, and `--record-only` keeps
    // transcription out of the test.
    const ToolRun run = runMurmel({"record", "start", "--source", "mic", "--microphone", "default", "--locale", "en-US",
                                   "--record-only", "--screen", "display", "--duration", "3", "--directory",
                                   sessions.string()},
                                  environment);
    // A missing display lessens the recording but does not fail it, so the status stays 0.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string warning = "Screen capture is unavailable (no X11 display); recording audio only.\n";
    const auto first = run.err.find(warning);
    ASSERT_NE(first, std::string::npos) << run.err;
    // Searching again from one character after the first match finds a second copy if there is
    // one.
    EXPECT_EQ(run.err.find(warning, first + 1), std::string::npos) << run.err;
    // With no screen captured there is no picture to read text from, so that step may not be
    // announced.
    EXPECT_EQ(run.err.find("Recognizing text"), std::string::npos) << run.err;
    const auto folder = checkSaved(run, sessions, "duration");
    EXPECT_GT(secondsOfAudio(folder / "audio" / "mic"), 0.0);
}

}  // namespace RecordStartTests
}  // namespace auren
