/*
 * Checks the tool's `session score` command from the outside: its exit status, its two output
 * streams and its JSON report. LabelledCall builds a finished session, saves a diarization run for
 * it and writes a matching Otter export, and its score() runs the command on arguments the test
 * picks. The timings in the fixture and in the export are chosen together, so the percentages and
 * speaker counts expected below can be worked out by hand. The exit statuses split in two: 64 for
 * arguments or an export that cannot be used, 1 for a session that cannot be scored.
 */
#include "AurenCLI/Commands/Session/SessionScore.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionScoreTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::runMurmel;
using testsupport::ToolRun;

// Otter's export of the meeting: Ann from 0:00, "Speaker 2" from 0:30.
const std::string standupExport =
    "Ann  0:00\nGood morning, everyone. Let's start.\n\nSpeaker 2  0:30\nThanks. I have two updates.\n\n\n"
    "Transcribed by https://otter.ai\n";

// A minute of a finished call labelled by the diarizer: the microphone as
// mic:A (0-30 s) and mic:B (30-60 s), the call's audio one channel speaker;
// both microphone turns were given to S1, unless the turns are left
// unlabelled.
struct LabelledCall {
    // Must stay declared before `built`, whose initializer calls finished() on it; members are
    // initialized in declaration order.
    testsupport::SessionFolders folders;
    testsupport::BuiltSession built = folders.finished({.seconds = 60});

    // With labelledTurns false, all three turns lose their speaker, the channel's included, while
    // the microphone track's segments stay. Segment agreement can then still be measured, but turn
    // agreement cannot.
    explicit LabelledCall(bool labelledTurns = true) {
        DiarizationRun run;
        run.id = "R1";
        run.sessionID = built.id;
        run.createdAt = testsupport::labelledSessionMade;
        run.transcriptID = "T1";
        TrackDiarization mic{"mic", TrackPolicy::diarized(), {}, {}};
        // Each microphone speaker gets exactly 30 s, which is the edge of the "at least 30 s"
        // counts, so these segments show that the limit is inclusive.
        mic.segments.push_back(DiarizationSegment{"mic", "mic:A", 0, 30, 0, std::nullopt});
        mic.segments.push_back(DiarizationSegment{"mic", "mic:B", 30, 60, 0, std::nullopt});
        run.tracks.push_back(mic);
        run.tracks.push_back(TrackDiarization{"system", TrackPolicy::channel("system:them", "Them"), {}, {}});
        const auto speaker = [labelledTurns](const std::string& id) {
            return labelledTurns ? std::optional<std::string>(id) : std::nullopt;
        };
        // The channel's turn, 10 to 20 s, lies inside the first microphone turn. It takes 10 of
        // Ann's 30 s and leaves 20 s in which only S1 is heard.
        run.turns = {testsupport::speakerTurn("t1", "mic", 0, 30, speaker("S1"), "mic:A", {}),
                     testsupport::speakerTurn("t2", "mic", 30, 60, speaker("S1"), "mic:B", {}),
                     testsupport::speakerTurn("t3", "system", 10, 20, speaker("system:them"), "system:them", {})};
        run.alignment.trackOffsets = {{"mic", 0.0}, {"system", 0.12}};
        testsupport::writeHeadRun(run, built.folder, testsupport::labelledSessionMade);
        testsupport::writeFile(otter(), standupExport);
    }

    fs::path otter() const { return folders.path() / "otter.txt"; }

    // The arguments are taken by value, so the subcommand words can be put in front without
    // touching the caller's list. The fixture's environment points the tool at the temporary
    // folders.
    ToolRun score(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"session", "score"});
        return runMurmel(arguments, folders.environment());
    }
};

TEST(SessionScore, RefusesACollarThatIsNotZeroOrMoreSecondsBeforeReadingAnything) {
    const LabelledCall call;
    // A plain "less than 0" test would stop only the first value: nan compares false with
    // everything and inf is greater than 0, though both read as numbers.
    for (const std::string collar : {"-1", "nan", "inf"}) {
        // Neither the session nor the export exists: the collar is refused first.
        const ToolRun run = call.score({"/nowhere/x.auren", "--otter", "/nowhere/otter.txt", "--collar", collar});
        EXPECT_EQ(run.status, 64) << collar << ": " << run.err;
        // Only the start is compared, because the usage text follows the error on the same stream.
        EXPECT_TRUE(run.err.starts_with("Error: --collar must be 0 or more seconds.\n")) << collar << ": " << run.err;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(SessionScore, PrintsTheFiveSummaryLines) {
    const LabelledCall call;
    // S1 holds both microphone turns: the best pairing gives it to Speaker 2,
    // so Ann's 20 s outside the channel's turn disagree.
    const ToolRun run = call.score({call.built.folder.string(), "--otter", call.otter().string(), "--collar", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Three speakers were found (mic:A, mic:B, system:them), but the channel speaks for only 10 s,
    // so two reach 30 s. Segments pair mic:A with Ann and mic:B with Speaker 2 and nothing
    // disagrees; for turns, 20 s of 60 s disagree, which is 33.3 %. A collar of 0 keeps the whole
    // 60 s in the comparison.
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{
                                    "Reference speakers: 2 (2 with at least 30 s)",
                                    "Murmel speakers: 3 (2 with at least 30 s)",
                                    "Agreement with Otter, speaker segments: confusion 0.0 % over 60.0 s compared",
                                    "Agreement with Otter, labelled turns: confusion 33.3 % over 60.0 s compared",
                                    "Mapped speakers: 2",
                                }));
    EXPECT_TRUE(run.out.ends_with("\n"));
    EXPECT_EQ(run.err, "");
    // The search is case-sensitive, so the printed "Mapped speakers: 2" does not count as the name
    // "Speaker 2". Names and spoken words from the export must not reach the output.
    for (const char* secret : {"Ann", "Speaker 2", "morning"}) EXPECT_EQ(run.out.find(secret), std::string::npos);
}

TEST(SessionScore, PrintsTheReportAsJSONWithoutTurnConfusionWhenNoLabelledTurnOverlaps) {
    const LabelledCall call(false);
    const ToolRun run = call.score({call.built.folder.string(), "--otter", call.otter().string(), "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto report = nlohmann::json::parse(run.out);
    std::set<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.insert(key);
    // The whole key set is compared, so adding or dropping a report field has to be matched here.
    // No key for the turns' confusion is listed: with 0 s compared there is no share to give.
    EXPECT_EQ(keys, (std::set<std::string>{"schemaVersion", "runID", "collar", "audioSeconds", "referenceSpeakers",
                                           "referenceSpeakersOver30s", "aurenSpeakers", "aurenSpeakersOver30s",
                                           "agreementConfusion", "comparedSeconds", "mappingSize", "mapping",
                                           "genericLabels", "turnComparedSeconds", "trackOffsets",
                                           "engineConfiguration"}));
    EXPECT_EQ(report["collar"], 0.25) << "the default collar";
    EXPECT_EQ(report["runID"], "R1");
    EXPECT_EQ(report["audioSeconds"], 60);
    EXPECT_EQ(report["turnComparedSeconds"], 0);
    // The mapping is keyed by label digests, never by Otter's names.
    for (const char* secret : {"Ann", "Speaker 2", "morning"}) EXPECT_EQ(run.out.find(secret), std::string::npos);
    // Both reference speakers are paired even though no turn has a label, since the pairing can
    // rest on the microphone segments.
    EXPECT_EQ(report["mapping"].size(), 2U);
}

TEST(SessionScore, RefusesAnExportItCannotReadAsAUsageError) {
    const LabelledCall call;
    // The export's path is shown as resolved: through a link to its folder, the folder itself.
    const fs::path real = call.folders.path() / "exports";
    fs::create_directories(real);
    fs::create_directory_symlink(real, call.folders.path() / "linked");
    // weakly_canonical resolves the part of the path that exists and appends the rest, so it works
    // for a file that is not there. The folder has to be created first for its links to be
    // resolved.
    const fs::path shown = fs::weakly_canonical(real) / "missing.txt";
    const fs::path latin1 = real / "latin1.txt";
    // In UTF-8 the byte E9 opens a three-byte sequence, so the space after it makes the text
    // invalid. That space also ends the hex escape, which would otherwise swallow any hex digits
    // that followed.
    testsupport::writeFile(latin1, "Ann  0:00\nCaf\xe9 au lait.\n");
    struct Case {
        std::string otter;
        std::string message;
    };
    const std::vector<Case> cases{
        {(call.folders.path() / "linked/missing.txt").string(),
         "The Otter transcript " + shown.string() + " does not exist."},
        {latin1.string(), "The Otter transcript is not UTF-8 text."},
    };
    for (const auto& c : cases) {
        const ToolRun run = call.score({call.built.folder.string(), "--otter", c.otter});
        EXPECT_EQ(run.status, 64) << c.otter << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\n")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(SessionScore, TheScorersRefusalsEndWithOne) {
    const LabelledCall call;
    // A second session in the same folders, for which no run is written, so it is finished but has
    // no labels.
    const testsupport::BuiltSession unlabelled = call.folders.finished({.seconds = 60});
    const std::string missing = newUUIDString();
    struct Case {
        std::string name;
        std::string session;
        std::string message;  // empty: any error
    };
    const std::vector<Case> cases{
        {"no labels", unlabelled.folder.string(),
         "This session has no speaker labels yet. Label them first with murmel session diarize."},
        // A session ID is looked up in the sessions folder.
        {"a session ID not there", missing,
         "There is no session " + missing + " in " + call.folders.sessions().string() +
             ". Give the path to its .auren folder instead."},
    };
    for (const auto& c : cases) {
        const ToolRun run = call.score({c.session, "--otter", call.otter().string()});
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
        // The full error text is compared: unlike the usage errors above, these refusals are not
        // followed by the usage text.
        if (!c.message.empty()) EXPECT_EQ(run.err, "Error: " + c.message + "\n") << c.name;
        EXPECT_EQ(run.out, "");
    }
    // The session's own ID names it as its folder does.
    const ToolRun byPath = call.score({call.built.folder.string(), "--otter", call.otter().string()});
    const ToolRun byID = call.score({call.built.id, "--otter", call.otter().string()});
    EXPECT_EQ(byID.status, 0) << byID.err;
    EXPECT_EQ(byID.out, byPath.out);
}

TEST(SessionScore, RunsWhenNamedButTheGroupsHelpLeavesItOut) {
    const ToolRun group = runMurmel({"session", "--help"});
    EXPECT_EQ(group.status, 0) << group.err;
    // Finding a listed command in the same two-space form shows that the help does list
    // subcommands, which gives the missing "  score" below its meaning.
    EXPECT_NE(group.out.find("  export"), std::string::npos) << group.out;
    EXPECT_EQ(group.out.find("  score"), std::string::npos) << group.out;

    const ToolRun help = runMurmel({"session", "score", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Compare a session's speaker labels with Otter's"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--collar"), std::string::npos) << help.out;

    EXPECT_EQ(runMurmel({"session", "score", "/x.auren"}).status, 64) << "--otter is required";
}

}  // namespace SessionScoreTests
}  // namespace auren
