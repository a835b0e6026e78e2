/*
 * Checks `speakers embed` from the outside: where it agrees to write, how it reads its turns, what
 * it prints, and that its work folder is gone however it ends. The real tool has no speaker models
 * here, so its runs show the refusals up to that point, and a probe program taking the same
 * arguments stands in where embeddings have to come out. Tests that interrupt a run first wait for
 * a sign that extraction has begun, and only then send a signal, close the output or request a
 * stop. The last group goes through the extractor class, which starts the program itself and turns
 * its output or error into a result or an exception.
 */
#include "AurenCLI/Commands/Speakers/SpeakersEmbed.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"
#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/SpawnVectors.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SpeakersEmbedTests {

namespace fs = std::filesystem;
using testsupport::cliHelper;
using testsupport::runProgram;
using testsupport::SpeakerToolSession;
using testsupport::ToolProcess;
using testsupport::ToolRun;

// A labelled meeting (T1 and T3 on the microphone, T2 on the system track)
// that `speakers embed` of the real tool or of the probe runs on.
class EmbedSession : public SpeakerToolSession {
public:
    EmbedSession() { meeting.label({"S1", "S2", "S1"}); }

    // The private temporary folder the command makes its work folder in.
    fs::path temporary() const { return fs::path(environment().at("XDG_CACHE_HOME")) / "Auren" / "tmp"; }

    // The names of the work folders left there.
    std::vector<std::string> workFolders() const {
        // The error code keeps a temporary folder that does not exist yet from throwing; it then
        // reads as having no work folders. The prefix leaves out other entries, such as the "go"
        // file one test puts there.
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporary(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("auren-voice-")) names.push_back(name);
        }
        return names;
    }

    std::vector<std::string> arguments(const std::vector<std::string>& rest) const {
        std::vector<std::string> all{"speakers", "embed", meeting.session().string()};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }

    ToolRun murmel(const std::vector<std::string>& rest, const std::string& input = "") const {
        return runProgram(testsupport::murmelPath(), arguments(rest), environment(), input);
    }
    // The probe needs no models, and the embedding it gives is the start and end of the span: a
    // turn from 20 to 23.3 seconds gives {20, 23.3}. Tests can therefore tell from the numbers
    // which span was extracted.
    ToolRun probe(const std::vector<std::string>& rest, const std::string& input = "") const {
        return runProgram(cliHelper("embed_probe"), arguments(rest), environment(), input);
    }
};

// The exit code and standard error of `program` run with its standard
// output on `output` (standard input on /dev/null).
ToolRun runWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment, int output) {
    int error[2];
    // Both ends close on exec, so the child keeps only the copy made on its standard error; a copy
    // made by dup2 does not inherit the flag.
    if (::pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    const testsupport::SpawnVectors vectors(program, arguments, environment);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, and takes the program as a
    // path without searching PATH.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.argv(), vectors.envp());
    // The parent's write end has to be closed before the reading below, which would otherwise
    // never come to the end of the file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(error[1]);
    ToolRun run;
    if (spawned != 0) {
        ::close(error[0]);
        throw std::runtime_error("cannot start " + program);
    }
    char buffer[4096];
    // Read to the end before waiting: a child that filled the pipe would block, and waiting for it
    // first would never return.
    for (ssize_t count; (count = ::read(error[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, count);
    ::close(error[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1. `out` stays empty, since that output went to the
    // caller's descriptor.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

constexpr const char* notAPipe = "Error: murmel speakers embed writes voice data only to a pipe.\n";
constexpr const char* modelsMissing =
    "Error: Speaker models are not installed, so voices can't be learned. Install them with murmel setup "
    "--speakers.\n";

TEST(SpeakersEmbed, WritesOnlyToAPipeOrASocketAndRefusesATerminalOrAFileFirst) {
    EmbedSession m;
    // This session does not exist, yet the expected message is still the one about the pipe, so
    // the output is checked before the session is looked for.
    const std::vector<std::string> missing{"speakers", "embed", "/nowhere/missing.auren", "--track", "mic",
                                           "--turns", "T1", "--json"};
    const std::vector<std::string> present = m.arguments({"--track", "mic", "--turns", "T1", "--json"});

    // A pseudo-terminal gives the child a real terminal as its output. O_NOCTTY keeps it from
    // becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    const fs::path file = m.temporary().parent_path() / "out.txt";
    fs::create_directories(file.parent_path());
    const int regular = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(regular, 0);

    // Four runs in all: each output with the missing and with the present session, and the same
    // refusal for each.
    for (const int output : {terminal, regular}) {
        for (const auto& arguments : {missing, present}) {
            const ToolRun run = runWithOutput(testsupport::murmelPath(), arguments, m.environment(), output);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, notAPipe);
        }
    }
    ::close(regular);
    ::close(terminal);
    ::close(master);
    // The refusal goes to standard error alone, so not a byte has reached the file.
    EXPECT_EQ(fs::file_size(file), 0U);
    EXPECT_TRUE(m.workFolders().empty());

    // A socket is a pipe here.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // Getting as far as the missing models means that the output check let the socket through.
    const ToolRun socket = runWithOutput(testsupport::murmelPath(), present, m.environment(), pair[1]);
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(socket.err, modelsMissing);
}

TEST(SpeakersEmbed, RefusesUsageWithoutJSONOrWithATrackThatIsNotMicOrSystem) {
    EmbedSession m;
    // The track is compared exactly, so "Mic" is refused like the empty value. These are usage
    // errors: status 64, with the usage text after the message.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--track", "mic", "--turns", "T1"}, "Error: murmel speakers embed prints JSON only; add --json."},
        {{"--track", "Mic", "--turns", "T1", "--json"}, "Error: --track must be mic or system."},
        {{"--track", "", "--turns", "T1", "--json"}, "Error: --track must be mic or system."},
    };
    for (const auto& c : cases) {
        const ToolRun run = m.murmel(c.arguments);
        EXPECT_EQ(run.status, 64) << c.message;
        EXPECT_TRUE(run.err.starts_with(c.message + "\nUsage: murmel speakers embed")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(SpeakersEmbed, RefusesTurnsItCannotTakeAndWithoutModelsLeavesNoWorkFolder) {
    EmbedSession m;
    // Two bytes short of the limit, so that "T1" in front makes exactly inputLimit bytes and one
    // more line feed goes over it. The line feeds add only blank entries, which are dropped.
    const std::string limit(SpeakersEmbed::inputLimit - 2, '\n');
    // The tool has no models, so a message about the turns shows that they are checked before the
    // models. In the case that is not UTF-8, C3 opens a two-byte character and 28 cannot continue
    // it. T3@5-2 is refused because it ends before it starts.
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string error;
    } cases[] = {
        // Exactly the limit is read; the turn is found and only the models are missing.
        {{"--track", "mic", "--turns", "-", "--json"}, "T1" + limit, modelsMissing},
        {{"--track", "mic", "--turns", "-", "--json"}, "T1" + limit + "\n", "Error: Too many turns on stdin.\n"},
        {{"--track", "mic", "--turns", "-", "--json"}, "T1\n\xC3\x28\n", "Error: The turns on stdin are not UTF-8 text.\n"},
        {{"--track", "mic", "--turns", "T1,T3@5-2", "--json"}, "", "Error: T3@5-2 is not a turn ID or ID@start-end.\n"},
        {{"--track", "mic", "--turns", "-", "--json"}, "T3@abc-9\n", "Error: T3@abc-9 is not a turn ID or ID@start-end.\n"},
        {{"--track", "mic", "--turns", "T1,T2", "--json"}, "", "Error: There is no turn T2 on the mic track.\n"},
        {{"--track", "system", "--turns", "T2, T3", "--json"}, "", "Error: There is no turn T3 on the system track.\n"},
        {{"--track", "mic", "--turns", "T9", "--json"}, "", "Error: There is no turn T9 on the mic track.\n"},
        // Spans are not looked up; only the models are missing.
        {{"--track", "mic", "--turns", "T2@10-12,ghost@0-1", "--json"}, "", modelsMissing},
        {{"--track", "mic", "--turns", "", "--json"}, "", modelsMissing},
        {{"--track", "mic", "--turns", "-", "--json"}, "", modelsMissing},
    };
    for (const auto& c : cases) {
        const ToolRun run = m.murmel(c.arguments, c.input);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(m.workFolders().empty());
}

TEST(SpeakersEmbed, PrintsOneLineOfTheTurnsEmbeddingsEachTurnOnceSpansAsGiven) {
    EmbedSession m;
    // Five entries, separated by a comma and by three kinds of line break. The first entry for an
    // ID wins: T3 stays the whole turn, and the later T3@1e-3-2 and the second T1 are dropped.
    // That span must still parse, so the dash of the exponent may not be taken for the one between
    // start and end.
    const ToolRun run = m.probe({"--track", "mic", "--turns", "-", "--json"},
                                "T3\r\nT3@1e-3-2, T1\u2028ghost@0-1\nT1\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const TurnEmbeddingsOutput expected{
        1,
        {{"T3", 3.3, FloatVector{{20.0F, 23.3F}}},
         {"T1", 3.3, FloatVector{{0.0F, 3.3F}}},
         {"ghost", 1, FloatVector{{0.0F, 1.0F}}}}};
    // The raw text is checked before it is decoded, because decoding would hide the order of the
    // keys and any extra lines.
    ASSERT_TRUE(run.out.starts_with("{\"schemaVersion\":1,\"turnEmbeddings\":[")) << run.out;
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    const auto output = AurenJSON::decode<TurnEmbeddingsOutput>(run.out);
    ASSERT_EQ(output.turnEmbeddings.size(), 3U) << run.out;
    EXPECT_EQ(output.turnEmbeddings.at(0).turnID, "T3");
    // 23.3 - 20 need not be the same double as 3.3, hence the tolerance. The dropped span would
    // have given 1.999 seconds.
    EXPECT_NEAR(output.turnEmbeddings.at(0).speechSeconds, 3.3, 1e-9);
    EXPECT_EQ(output.turnEmbeddings.at(1).turnID, "T1");
    // Compared exactly, as 0 and 1 have no rounding. "ghost" is no turn of the meeting: an entry
    // with a span is taken as given.
    EXPECT_EQ(output.turnEmbeddings.at(2), expected.turnEmbeddings.at(2));
    EXPECT_TRUE(m.workFolders().empty());

    // "T3, T3,T1" asks for T3 once; nothing asked prints an empty list.
    const ToolRun repeated = m.probe({"--track", "mic", "--turns", "T3, T3,T1", "--json"});
    ASSERT_EQ(repeated.status, 0) << repeated.err;
    const auto twice = AurenJSON::decode<TurnEmbeddingsOutput>(repeated.out).turnEmbeddings;
    ASSERT_EQ(twice.size(), 2U);
    EXPECT_EQ(twice.at(0).turnID, "T3");
    EXPECT_EQ(twice.at(1).turnID, "T1");
    // Blank entries are dropped, so a lone comma and line feed ask for as little as an empty
    // string does.
    for (const std::string& none : {std::string(""), std::string(" ,\n")}) {
        const ToolRun empty = m.probe({"--track", "system", "--turns", none, "--json"});
        EXPECT_EQ(empty.status, 0) << empty.err;
        EXPECT_EQ(empty.out, "{\"schemaVersion\":1,\"turnEmbeddings\":[]}\n");
    }
    EXPECT_TRUE(m.workFolders().empty());
}

TEST(SpeakersEmbed, ASignalWhileExtractingRemovesTheWorkFolderAndEndsWithItsStatus) {
    EmbedSession m;
    // The expected statuses are 128 plus the signal's number: 15 gives 143 and 2 gives 130.
    for (const auto& [signalNumber, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        // The "hold" span keeps the probe extracting, so the signal finds it at work.
        ToolProcess probe(cliHelper("embed_probe"), m.arguments({"--track", "mic", "--turns", "T1,hold@0-1", "--json"}),
                          m.environment());
        probe.closeInput();
        // Waiting for this word makes sure that the work folder is there to be removed; a signal
        // sent at once could arrive before it was made.
        ASSERT_NE(probe.errorUntil("extracting").find("extracting"), std::string::npos) << probe.error();
        const auto folders = m.workFolders();
        // Exactly one also means that the run before, ended by the other signal, left nothing
        // behind.
        ASSERT_EQ(folders.size(), 1U);
        EXPECT_TRUE(fs::exists(m.temporary() / folders.at(0) / "render"));
        // Only the owner may enter the folder, since it holds a rendering of the meeting's voices.
        EXPECT_EQ(fs::status(m.temporary() / folders.at(0)).permissions() & fs::perms::all, fs::perms::owner_all);
        ::kill(probe.pid(), signalNumber);
        const int wait = probe.finish();
        // The process must exit by itself with that status. Being killed by the signal would leave
        // it no chance to remove the folder.
        ASSERT_TRUE(WIFEXITED(wait));
        EXPECT_EQ(WEXITSTATUS(wait), status);
        EXPECT_EQ(probe.output(), "");
        EXPECT_TRUE(m.workFolders().empty());
    }
}

TEST(SpeakersEmbed, AReaderThatHasGoneEndsTheRunWithOneAndRemovesTheWorkFolder) {
    EmbedSession m;
    // The "gate" span holds the probe in extraction until a file named "go" appears in the
    // temporary folder.
    ToolProcess probe(cliHelper("embed_probe"), m.arguments({"--track", "mic", "--turns", "gate@0-1", "--json"}),
                      m.environment());
    probe.closeInput();
    ASSERT_NE(probe.errorUntil("extracting").find("extracting"), std::string::npos) << probe.error();
    // The reading end has to be closed before the gate is opened, or the probe could write its
    // result while there was still a reader.
    probe.closeOutput();
    std::ofstream(m.temporary() / "go") << "";
    const int wait = probe.finish();
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; an
    // ordinary exit shows that the failed write was handled instead.
    ASSERT_TRUE(WIFEXITED(wait)) << "ended by signal " << WTERMSIG(wait);
    EXPECT_EQ(WEXITSTATUS(wait), 1);
    EXPECT_EQ(probe.error(), "extracting\n");
    EXPECT_TRUE(m.workFolders().empty());
}

TEST(SpeakersEmbed, EntriesSplitAtCommasAndEveryLineBreakTrimmedOfSpaces) {
    // Repeats are kept at this stage, so "T3, T3,T4" gives three entries; each turn is taken once
    // further on. The trimming covers tabs, the no-break space and the ideographic space, while a
    // space inside an entry stays.
    const struct {
        std::string text;
        std::vector<std::string> entries;
    } cases[] = {
        {"T3, T3,T4", {"T3", "T3", "T4"}},
        {"T1\r\nT2\rT3\n", {"T1", "T2", "T3"}},
        {"T1\u2028T2\u2029T3\u0085T4\vT5\fT6", {"T1", "T2", "T3", "T4", "T5", "T6"}},
        {"T1,T2\nT3@1-2", {"T1", "T2", "T3@1-2"}},
        {"\t T1 \u00A0\u3000, ,\n\n", {"T1"}},
        {"", {}},
        {"a b", {"a b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakersEmbed::entries(c.text), c.entries) << c.text;
}

// The meeting's environment set in this process for the scope, so that the
// tool the extractor starts (which inherits it) finds the meeting's folders.
class MeetingEnvironment {
public:
    explicit MeetingEnvironment(const EmbedSession& meeting) {
        for (const auto& [name, value] : meeting.environment()) {
            scopes_.push_back(std::make_unique<testsupport::EnvironmentScope>(name, value));
        }
    }

private:
    // Held by pointer, so a growing vector does not move a scope. The names are keys of a map and
    // so differ, which means the order in which the scopes end does not matter.
    std::vector<std::unique_ptr<testsupport::EnvironmentScope>> scopes_;
};

// The names of the extractor's own files left in its folder.
std::vector<std::string> callFiles(const fs::path& folder) {
    // Without an error code the iterator throws if the folder is missing, so an empty result means
    // that the folder was there and had nothing in it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(SpeakersEmbedThroughTheExtractor, TheToolsRefusalWithoutModelsIsTheExtractorsUnavailableSentence) {
    EmbedSession m;
    // Declared after the meeting and so destroyed before it: the variables no longer point at the
    // meeting's folders by the time those go.
    const MeetingEnvironment environment(m);
    testsupport::TemporaryFolder calls;
    SubprocessVoiceSampleExtractor extractor(testsupport::murmelPath(), calls.path(), testsupport::testEnv());
    try {
        extractor.turnEmbeddings(m.meeting.session(), "mic", {{"T1", 0, 3.3}}, {});
        ADD_FAILURE() << "embedded without speaker models";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        // The tool's own line begins with "Error: " and ends with a line feed; the exception
        // carries the sentence without either.
        EXPECT_STREQ(error.what(),
                     "Speaker models are not installed, so voices can't be learned. Install them with murmel setup "
                     "--speakers.");
    }
    EXPECT_TRUE(callFiles(calls.path()).empty());
    EXPECT_TRUE(m.workFolders().empty());
}

TEST(SpeakersEmbedThroughTheExtractor, GetsTheEmbeddingsOfTheTurnsAndSpansItAsks) {
    EmbedSession m;
    const MeetingEnvironment environment(m);
    testsupport::TemporaryFolder calls;
    SubprocessVoiceSampleExtractor extractor(cliHelper("embed_probe"), calls.path(), testsupport::testEnv());
    const std::vector<TurnEmbedding> embeddings =
        extractor.turnEmbeddings(m.meeting.session(), "system", {{"T2", 10, 13.3}, {"ghost", 0.00005, 20}}, {});
    ASSERT_EQ(embeddings.size(), 2U);
    // The expected length is computed as 13.3 - 10 rather than written as 3.3, because the
    // comparison is exact. It holds only if the times reach the program and come back without
    // losing a digit.
    EXPECT_EQ(embeddings.at(0), (TurnEmbedding{"T2", 13.3 - 10, FloatVector{{10.0F, 13.3F}}}));
    // A start this small may be written with an exponent, as in 5e-05, which puts a second dash
    // into the span.
    EXPECT_EQ(embeddings.at(1), (TurnEmbedding{"ghost", 20 - 0.00005, FloatVector{{0.00005F, 20.0F}}}));
    EXPECT_TRUE(callFiles(calls.path()).empty());
    EXPECT_TRUE(m.workFolders().empty());
}

TEST(SpeakersEmbedThroughTheExtractor, AStopWhileTheToolExtractsCancelsTheCallAndTheToolRemovesItsWorkFolder) {
    EmbedSession m;
    const MeetingEnvironment environment(m);
    testsupport::TemporaryFolder calls;
    SubprocessVoiceSampleExtractor extractor(cliHelper("embed_probe"), calls.path(), testsupport::testEnv());
    std::stop_source stop;
    std::string thrown;
    // The call blocks until the program ends, and "hold" does not end by itself, so it runs on a
    // thread of its own while this one asks for the stop.
    std::jthread call([&] {
        thrown = testsupport::thrownMessage(
            [&] { extractor.turnEmbeddings(m.meeting.session(), "mic", {{"hold", 0, 1}}, stop.get_token()); });
    });
    // The render entry appears once the tool has made its work folder, so a stop after this point
    // tests the removal and not merely an early return.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto folders = m.workFolders();
        return !folders.empty() && fs::exists(m.temporary() / folders.front() / "render");
    }));
    stop.request_stop();
    // Joined before `thrown` is read, since the other thread writes it. The call has then
    // returned, and the tool's work folder must be gone already.
    call.join();
    EXPECT_EQ(thrown, "cancelled");
    EXPECT_TRUE(m.workFolders().empty());
    EXPECT_TRUE(callFiles(calls.path()).empty());
}

}  // namespace SpeakersEmbedTests
}  // namespace auren
