/*
 * Runs the extractor against small shell scripts that take the place of the murmel tool and checks
 * both sides of the exchange. Turns go out as text on standard input, the scripts leave notes in a
 * scratch folder about what they were given, and their standard output and exit status come back
 * as embeddings or as an error. The span text is tested first without any process, since the later
 * tests rely on it. Most of the process tests also check that the temporary folder is empty after
 * the call, whether it succeeded, failed or was stopped.
 */
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace SubprocessVoiceSampleExtractorTests {

namespace fs = std::filesystem;
using Extractor = SubprocessVoiceSampleExtractor;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// A stand-in for the tool: a shell script run in place of murmel, which
// finds its scratch folder in the session argument ($3). Every call's files
// go to a temporary folder of their own.
class FakeTool {
public:
    // The session path is the third argument, after "speakers" and "embed", so each script starts
    // by copying $3 into DIR. The folders come first because the script is written beside them,
    // and it needs its execute bit before it can be started by path.
    explicit FakeTool(const std::string& body) {
        fs::create_directories(scratch());
        fs::create_directories(temporary());
        writeFile(script(), "#!/bin/sh\nDIR=\"$3\"\n" + body + "\n");
        ::chmod(script().c_str(), 0700);
    }

    fs::path scratch() const { return root_ / "scratch"; }
    fs::path temporary() const { return root_ / "tmp"; }
    fs::path script() const { return root_ / "murmel"; }
    Extractor extractor() const { return Extractor(script(), temporary(), testsupport::testEnv()); }

    // Passes the scratch folder as the session, which is what makes DIR point there. The default
    // token belongs to no stop source, so a call without one cannot be cancelled.
    std::vector<TurnEmbedding> embed(const std::vector<TurnRef>& turns, std::stop_token stop = {}) const {
        return extractor().turnEmbeddings(scratch(), "mic", turns, stop);
    }
    // What a call throws.
    std::string refusal(const std::vector<TurnRef>& turns) const {
        return thrownMessage([&] { embed(turns); });
    }
    // The names left in the call's temporary folder.
    std::vector<std::string> leftovers() const {
        // Directory order is unspecified, so the result suits a test for emptiness but not a
        // comparison with a fixed list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary())) names.push_back(entry.path().filename());
        return names;
    }

private:
    TemporaryFolder root_;
};

// The document a tool prints for these embeddings, and its line.
std::string document(const std::vector<TurnEmbedding>& embeddings, std::int64_t version = 1) {
    // A version other than 1 gives a well-formed document that the extractor must still refuse.
    return AurenJSON::line(TurnEmbeddingsOutput{version, embeddings});
}

// The numbers here and in the next constant are exact in binary, so they can be compared for
// equality after a trip through the tool's text.
const TurnEmbedding first{"T1", 1.5, FloatVector{{1.0F, 0.0F}}};
const TurnEmbedding second{"T2", 1.25, FloatVector{{0.0F, 1.0F}}};

TEST(SubprocessVoiceSampleExtractor, TurnListIsOneSpanALineAndReadsBackEqual) {
    const std::vector<TurnRef> turns{{"T1", 0, 1.5}, {"T2", 2, 3.25}};
    // Whole numbers keep a ".0", the last line ends with a line break too, and an empty list gives
    // empty text rather than a blank line.
    EXPECT_EQ(Extractor::turnList(turns), "T1@0.0-1.5\nT2@2.0-3.25\n");
    for (const TurnRef& turn : turns) EXPECT_EQ(Extractor::parseSpan(Extractor::span(turn)), turn);
    EXPECT_EQ(Extractor::turnList({}), "");
    // Small, large and awkward numbers keep their exact value through the text.
    for (const TurnRef& turn : {TurnRef("a", 0.00005, 0.5), TurnRef("b", 0.1, 0.30000000000000004),
                                TurnRef("c", 1e16, 1.5e16), TurnRef("d", 5e-324, 1e-300)}) {
        // 0.30000000000000004 is the double just above 0.3, so a text with fewer digits would read
        // back as a different turn.
        EXPECT_EQ(Extractor::parseSpan(Extractor::span(turn)), turn) << Extractor::span(turn);
    }
    // A small start is written with an exponent, which puts a second minus into the span. The
    // parser therefore cannot split at the first one.
    EXPECT_EQ(Extractor::span({"T1", 0.00005, 20}), "T1@5e-05-20.0");
}

// A minus right after e or E belongs to the exponent. In "T3@1E-3-2E-1" the last minus is such a
// sign, so the split falls on the one before it and gives 0.001 and 0.2. The ID is what stands
// before the last @, so "a@b@1-2" gives "a@b". Refused are an empty ID, a negative or non-finite
// time, an end that is not after the start, and stray characters or spaces around a number.
TEST(SubprocessVoiceSampleExtractor, ParseSpanTakesTheLastAtAndTheLastMinusThatIsNoSign) {
    const struct {
        std::string entry;
        std::optional<TurnRef> span;
    } cases[] = {
        {"T1@0.5-2.0", TurnRef("T1", 0.5, 2.0)},
        {"a@b@1-2", TurnRef("a@b", 1, 2)},
        {"T1@5e-05-0.5", TurnRef("T1", 0.00005, 0.5)},
        {"T3@1e-3-2", TurnRef("T3", 0.001, 2)},
        {"T3@1E-3-2E-1", TurnRef("T3", 0.001, 0.2)},
        {"T1@1e+2-1e+3", TurnRef("T1", 100, 1000)},
        {"T1@0-1", TurnRef("T1", 0, 1)},
        {"T1@2-2", std::nullopt},
        {"T3@5-2", std::nullopt},
        {"T1@-1-2", std::nullopt},
        {"T1@1-inf", std::nullopt},
        {"T1@nan-2", std::nullopt},
        {"@1-2", std::nullopt},
        {"T1@1-", std::nullopt},
        {"T1@1", std::nullopt},
        {"T1@-2", std::nullopt},
        {"T3@abc-9", std::nullopt},
        {"T1@1-2x", std::nullopt},
        {"T1@ 1-2", std::nullopt},
        {"T1@1e-", std::nullopt},
        {"T1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Extractor::parseSpan(c.entry), c.span) << c.entry;
}

// The arguments are a list and not a command line, so a session path with a space stays one
// argument without quoting.
TEST(SubprocessVoiceSampleExtractor, ArgumentsNameTheSessionAndTrackAndReadTheTurnsFromStandardInput) {
    EXPECT_EQ(Extractor::arguments("/x/A B.auren", "system"),
              (std::vector<std::string>{"speakers", "embed", "/x/A B.auren", "--track", "system", "--turns", "-",
                                        "--json"}));
}

// One unfit ID refuses the whole call, even though T1 before it is fine. The check has to come
// before the tool starts, because these characters would break up the turn list.
TEST(SubprocessVoiceSampleExtractor, RefusesAnUnfitTurnIDAndStartsNothingForNoTurns) {
    const FakeTool tool("touch \"$DIR/started\"");
    EXPECT_TRUE(tool.embed({}).empty());
    for (const std::string id : {"a,b", "a@b", "a\nb", "a\rb", "a\u2028b", "a\u0085b", ""}) {
        const std::vector<TurnRef> turns{{"T1", 0, 1}, {id, 1, 2}};
        EXPECT_EQ(tool.refusal(turns), "A turn ID cannot contain a comma, an @, or a line break.") << id;
    }
    // Looked at once after all the calls: if any of them had run the script, the file would be
    // there.
    EXPECT_FALSE(fs::exists(tool.scratch() / "started"));
    EXPECT_TRUE(tool.leftovers().empty());
}

// The result follows the order the tool printed, not the order asked: it prints T2, T9, T1 for T1,
// T2, T3, and the call returns T2, T1. T9 is dropped because nobody asked for it, and the absent
// T3 is passed over.
TEST(SubprocessVoiceSampleExtractor, HandsTheTurnsOverInAFileWithoutANameAndKeepsOnlyTheTurnsAsked) {
    const TurnEmbedding unasked{"T9", 2, FloatVector{{0.6F, 0.8F}}};
    const std::string printed = document({second, unasked, first});
    // $$ is the shell's own process, so /proc/$$/fd/0 is the standard input it was started with,
    // still open after cat has read it. stat -L follows the link to report on the file itself.
    const FakeTool tool(
        "cat > \"$DIR/stdin\"\n"
        "printf '%s\\n' \"$@\" > \"$DIR/args\"\n"
        "readlink /proc/$$/fd/0 > \"$DIR/stdin-name\"\n"
        "stat -L -c %a /proc/$$/fd/0 /proc/$$/fd/2 > \"$DIR/modes\"\n"
        "printf '%s' '" + printed + "'");
    const std::vector<TurnRef> turns{{"T1", 0.00005, 1.5}, {"T2", 2, 3.25}, {"T3", 4, 5}};
    EXPECT_EQ(tool.embed(turns), (std::vector<TurnEmbedding>{second, first}));
    EXPECT_EQ(readFile(tool.scratch() / "stdin"), "T1@5e-05-1.5\nT2@2.0-3.25\nT3@4.0-5.0\n");
    EXPECT_EQ(readFile(tool.scratch() / "args"),
              "speakers\nembed\n" + tool.scratch().string() + "\n--track\nmic\n--turns\n-\n--json\n");
    const std::string stdinName = readFile(tool.scratch() / "stdin-name");
    // Linux adds " (deleted)" to the link of an open file that has been unlinked, which shows that
    // the name was gone while the tool was still running.
    EXPECT_TRUE(stdinName.find("auren-embed-") != std::string::npos && stdinName.ends_with(".turns (deleted)\n"))
        << stdinName;
    // One line each for standard input and standard error: both are files that only their owner
    // can read and write.
    EXPECT_EQ(readFile(tool.scratch() / "modes"), "600\n600\n");
    EXPECT_TRUE(tool.leftovers().empty());
}

// A failing tool's message is taken from its "Error: " line without the prefix, passing over the
// note before it and the blank line after it. Without such a line the exit status is named, and a
// death by signal counts as 128 plus the signal, so SIGKILL (9) gives 137. A non-zero exit fails
// the call even when a valid document was printed. With exit 0, a newer version is reported as
// unavailable and unreadable output as io.
TEST(SubprocessVoiceSampleExtractor, FailuresOfTheToolBecomeItsSentenceOrTheirOwn) {
    const std::vector<TurnRef> turns{{"T1", 0, 1}};
    const struct {
        std::string body;
        std::string message;
        AurenError::Kind kind;
    } cases[] = {
        {"echo 'Note: reading' >&2\nprintf 'Error: boom\\n\\n' >&2\nexit 1", "boom", AurenError::Kind::unavailable},
        {"exit 3", "The murmel tool could not learn this voice (exit 3).", AurenError::Kind::unavailable},
        {"printf '%s' '" + document({first}) + "'\nexit 2", "The murmel tool could not learn this voice (exit 2).",
         AurenError::Kind::unavailable},
        {"kill -s KILL $$", "The murmel tool could not learn this voice (exit 137).", AurenError::Kind::unavailable},
        {"printf '%s' '" + document({first}, 2) + "'", "The murmel tool is newer than this app; rebuild Murmel.",
         AurenError::Kind::unavailable},
        {"printf '{\"schemaVersion\":1}\\n'", "The murmel tool returned voice data Murmel cannot read.",
         AurenError::Kind::io},
        {"printf 'not json'", "The murmel tool returned voice data Murmel cannot read.", AurenError::Kind::io},
        {"true", "The murmel tool returned voice data Murmel cannot read.", AurenError::Kind::io},
    };
    for (const auto& c : cases) {
        const FakeTool tool(c.body);
        try {
            tool.embed(turns);
            ADD_FAILURE() << c.body << " was accepted";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.what(), c.message) << c.body;
            EXPECT_EQ(error.kind(), c.kind) << c.body;
        }
        EXPECT_TRUE(tool.leftovers().empty()) << c.body;
    }
    // Fewer embeddings than asked is no error.
    const FakeTool fewer("printf '%s' '" + document({first}) + "'");
    EXPECT_EQ(fewer.embed({{"T1", 0, 1}, {"T2", 1, 2}}), std::vector<TurnEmbedding>{first});
}

// The limit is inclusive. Zero bytes are no JSON, so output of exactly the limit fails as
// unreadable, while one byte more fails for its size.
TEST(SubprocessVoiceSampleExtractor, ReadsUpTo64MiBOfOutputAndTerminatesAToolThatSaysMore) {
    const std::vector<TurnRef> turns{{"T1", 0, 1}};
    // All of the limit is read: what fails is the text, not its size.
    const FakeTool full("head -c " + std::to_string(Extractor::outputLimit) + " /dev/zero");
    EXPECT_EQ(full.refusal(turns), "The murmel tool returned voice data Murmel cannot read.");

    // One byte more ends the call, and the tool, which would wait forever, gets SIGTERM.
    const FakeTool more("trap 'echo terminated > \"$DIR/ended\"; exit 143' TERM\n"
                        "head -c " + std::to_string(Extractor::outputLimit + 1) + " /dev/zero\n"
                        "while :; do sleep 0.01; done");
    EXPECT_EQ(more.refusal(turns), "The murmel tool returned more voice data than Murmel accepts.");
    // Read straight after the throw, so the call must have waited for the tool's trap to finish.
    // The short sleeps matter because a shell runs a trap only once its current command has ended.
    EXPECT_EQ(readFile(more.scratch() / "ended"), "terminated\n");
    EXPECT_TRUE(more.leftovers().empty());
}

TEST(SubprocessVoiceSampleExtractor, AStopEndsTheToolAndTheCallWithACancellationLeavingNoFile) {
    // The trap is set before "started" is touched, so a stop sent after that file appears cannot
    // reach a script that is not ready for it.
    const FakeTool tool("trap 'echo terminated > \"$DIR/ended\"; exit 143' TERM\n"
                        "touch \"$DIR/started\"\n"
                        "while :; do sleep 0.01; done");
    std::stop_source stop;
    std::string thrown;
    std::jthread call([&] { thrown = thrownMessage([&] { tool.embed({{"T1", 0, 1}}, stop.get_token()); }); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(tool.scratch() / "started"); }));
    stop.request_stop();
    // The other thread writes `thrown`, so it may be read only after the join.
    call.join();
    EXPECT_EQ(thrown, "cancelled");
    EXPECT_EQ(readFile(tool.scratch() / "ended"), "terminated\n");
    EXPECT_TRUE(tool.leftovers().empty());

    // A stop asked before the call starts nothing.
    const FakeTool idle("touch \"$DIR/started\"");
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(thrownMessage([&] { idle.embed({{"T1", 0, 1}}, early.get_token()); }), "cancelled");
    EXPECT_FALSE(fs::exists(idle.scratch() / "started"));
}

TEST(SubprocessVoiceSampleExtractor, AMissingToolOrTemporaryFolderFailsWithoutLeavingAFile) {
    const FakeTool tool("true");
    // Two separate failures follow: first a program path that does not exist, with a good
    // temporary folder, then a good script with a temporary folder that does not exist. Only the
    // start of each message is compared, since the rest depends on the path or the cause.
    Extractor missing(tool.scratch() / "nothing", tool.temporary(), testsupport::testEnv());
    const std::string message = thrownMessage([&] { missing.turnEmbeddings(tool.scratch(), "mic", {{"T1", 0, 1}}, {}); });
    EXPECT_TRUE(message.starts_with("The murmel tool is missing at ")) << message;
    EXPECT_TRUE(tool.leftovers().empty());
    Extractor nowhere(tool.script(), tool.scratch() / "no-folder", testsupport::testEnv());
    EXPECT_TRUE(thrownMessage([&] { nowhere.turnEmbeddings(tool.scratch(), "mic", {{"T1", 0, 1}}, {}); })
                    .starts_with("Cannot pass the turns to the murmel tool: "));
}

}  // namespace SubprocessVoiceSampleExtractorTests
}  // namespace auren
