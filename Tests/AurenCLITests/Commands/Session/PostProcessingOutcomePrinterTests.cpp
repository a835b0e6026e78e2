/*
 * Checks which stream each part of a post-processing outcome goes to, in what order, and with what
 * exit status. The outcomes are built by one helper and printed by another, whose callbacks log
 * every call into a single list instead of writing anything. A table then compares that list for
 * combinations of state, JSON mode and the choice of problem text. A last test covers diagnostics
 * for folders that hold no loadable session.
 */
#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PostProcessingOutcomePrinterTests {

using Printer = PostProcessingOutcomePrinter;
using testsupport::TemporaryFolder;

// What the printer wrote, in order: "json", "out: <line>", "err: <line>",
// "notes".
std::vector<std::string> printedLines(const Printer::Printed& printed, std::int32_t& status) {
    std::vector<std::string> lines;
    // All four callbacks append to the same list, so a case also fixes the order between the
    // streams. They are given by position and must follow the order of Output's members. The notes
    // entry keeps only the last part of the path: /sessions/S.auren is logged as "notes S.auren".
    const Printer::Output output{
        [&](const PostProcessingRecord& record) { lines.push_back("json " + record.state.rawValue); },
        [&](const std::string& line) { lines.push_back("out: " + line); },
        [&](const std::string& line) { lines.push_back("err: " + line); },
        [&](const std::filesystem::path& session) { lines.push_back("notes " + session.filename().string()); },
    };
    status = Printer::print(printed, output);
    return lines;
}

// The default message differs from "Summary.", so a logged line tells which of the two texts was
// printed.
Printer::Printed outcome(const PostProcessingState& state, std::int32_t exitCode, bool json,
                         Printer::JSONProblem problem, std::optional<std::string> message = "Record message.") {
    PostProcessingRecord record;
    record.sessionID = "S";
    record.state = state;
    record.message = std::move(message);
    return Printer::Printed{record, exitCode, "Summary.", "/sessions/S.auren", json, problem};
}

TEST(PostProcessingOutcomePrinter, EachLineGoesWhereTheCommandsPrintIt) {
    using enum Printer::JSONProblem;
    const auto succeeded = PostProcessingState::succeeded;
    const auto partial = PostProcessingState::partial;
    const auto failed = PostProcessingState::failed;
    struct Case {
        std::string name;
        Printer::Printed printed;
        std::vector<std::string> lines;
    };
    // Without JSON the summary goes to out on success and to err otherwise. With JSON the record
    // comes first, success adds no text, and any other state adds the summary or the record's
    // message to err, as the problem choice says. Notes follow for succeeded and partial only. So
    // partial with JSON and recordMessage gives "json partial", "err: Record message.", "notes
    // S.auren", while a failed record without a message gives the JSON line alone.
    const std::vector<Case> cases{
        // fix-words, languages and deep-transcribe: the summary beside the record.
        {"summary: done", outcome(succeeded, 0, false, summary), {"out: Summary.", "notes S.auren"}},
        {"summary: partly done", outcome(partial, 3, false, summary), {"err: Summary.", "notes S.auren"}},
        {"summary: failed", outcome(failed, 1, false, summary), {"err: Summary."}},
        {"summary: done, JSON", outcome(succeeded, 0, true, summary), {"json succeeded", "notes S.auren"}},
        {"summary: partly done, JSON", outcome(partial, 3, true, summary),
         {"json partial", "err: Summary.", "notes S.auren"}},
        {"summary: failed, JSON", outcome(failed, 1, true, summary), {"json failed", "err: Summary."}},
        // diarize: the record's message beside the record.
        {"diarize: done", outcome(succeeded, 0, false, recordMessage), {"out: Summary.", "notes S.auren"}},
        {"diarize: partly done", outcome(partial, 3, false, recordMessage), {"err: Summary.", "notes S.auren"}},
        {"diarize: failed", outcome(failed, 1, false, recordMessage), {"err: Summary."}},
        {"diarize: done, JSON", outcome(succeeded, 0, true, recordMessage), {"json succeeded", "notes S.auren"}},
        {"diarize: partly done, JSON", outcome(partial, 3, true, recordMessage),
         {"json partial", "err: Record message.", "notes S.auren"}},
        {"diarize: failed, JSON", outcome(failed, 1, true, recordMessage), {"json failed", "err: Record message."}},
        {"diarize: failed, JSON, no message", outcome(failed, 1, true, recordMessage, std::nullopt), {"json failed"}},
        {"diarize: skipped, JSON", outcome(PostProcessingState::skipped, 1, true, recordMessage),
         {"json skipped", "err: Record message."}},
    };
    for (const auto& c : cases) {
        // No case uses -1 as its exit code, so a status that was never set would be noticed.
        std::int32_t status = -1;
        EXPECT_EQ(printedLines(c.printed, status), c.lines) << c.name;
        // The exit code passes through unchanged: 3 for partly done, and 1 for skipped as well as
        // failed.
        EXPECT_EQ(status, c.printed.exitCode) << c.name;
    }
}

TEST(PostProcessingOutcomePrinter, ASnapshotThatCannotBeLoadedHasNoDiagnostics) {
    const TemporaryFolder folder;
    // The first folder exists but this test puts no session in it; the second path does not exist.
    // Both must give nullopt and not throw.
    EXPECT_EQ(Printer::snapshotDiagnostics(folder.path(), testsupport::testEnv()), std::nullopt);
    EXPECT_EQ(Printer::snapshotDiagnostics(folder / "missing.auren", testsupport::testEnv()), std::nullopt);
}

}  // namespace PostProcessingOutcomePrinterTests
}  // namespace auren
