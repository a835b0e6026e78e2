#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionListThreadsTests {

namespace fs = std::filesystem;
using testsupport::SessionFolders;

// The threads and processes `murmel session list` of `root` starts, as
// strace counts its clone and clone3 calls.
int clonesOfListing(const std::string& strace, const fs::path& root, const fs::path& trace) {
    // The leak checker of a sanitized build does not run under ptrace.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "detect_leaks=0";
    const testsupport::ToolRun run = testsupport::runProgram(
        strace,
        {"-f", "-qq", "-e", "trace=clone,clone3", "-o", trace.string(), testsupport::murmelPath(), "session", "list",
         "--directory", root.string()},
        {{"ASAN_OPTIONS", options}});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(testsupport::readFile(trace));
    int clones = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" clone(") != std::string::npos || line.find(" clone3(") != std::string::npos) ++clones;
    }
    return clones;
}

// Labelled meetings, half of them with the summary a labelling keeps beside
// its labels and half without (as meetings labelled by older versions).
void addLabelledMeetings(const SessionFolders& folders, int count) {
    for (int index = 0; index < count; ++index) {
        const testsupport::BuiltSession built = folders.labelled();
        if (index % 2 == 0) continue;
        const DiarizationRun run = SessionSpeakerStore::readRun("R1", built.folder, testsupport::testEnv());
        SpeakerLabelsSummary::publish(run, nullptr, built.folder, testsupport::testEnv());
    }
}

// The list reads every meeting on the calling thread: ten times the meetings
// start not one thread more.
TEST(SessionListThreads, ListingMoreLabelledMeetingsStartsNoMoreThreads) {
    const testsupport::ToolRun found = testsupport::runProgram("/bin/sh", {"-c", "command -v strace"});
    if (found.status != 0 || found.out.empty()) GTEST_SKIP() << "strace is not installed";
    const std::string strace = found.out.substr(0, found.out.find('\n'));
    SessionFolders few;
    SessionFolders many;
    addLabelledMeetings(few, 3);
    addLabelledMeetings(many, 30);
    const int fewClones = clonesOfListing(strace, few.sessions(), few.path() / "trace");
    const int manyClones = clonesOfListing(strace, many.sessions(), many.path() / "trace");
    EXPECT_EQ(manyClones, fewClones);
}

}  // namespace SessionListThreadsTests
}  // namespace auren
