// What a started recorder of the real tool has mapped: no part of the web
// engine, which only the page reader of `murmel read https://…` loads.

#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "RecordingRunSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecorderLibrariesTests {

using namespace testsupport;

// The files of /proc/<pid>/maps whose path names the web engine.
std::vector<std::string> webEngineMappings(int pid) {
    std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/maps"));
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("WebEngine") != std::string::npos || line.find("webengine") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

TEST(RecorderLibraries, ARecordingMapsNoWebEngine) {
    PrivatePulseServer pulse;
    RecordingScratch scratch;
    ToolProcess process(murmelPath(),
                        {"record", "start", "--source", "mic", "--microphone", "default", "--record-only",
                         "--no-postprocess", "--duration", "60", "--directory", (scratch / "meetings").string()},
                        scratchEnvironment(scratch.path()));
    process.closeInput();
    const std::string hint = "Press Ctrl-C to stop.";
    ASSERT_NE(process.errorUntil(hint).find(hint), std::string::npos) << process.error();
    EXPECT_EQ(webEngineMappings(process.pid()), std::vector<std::string>{});
    ::kill(process.pid(), SIGINT);
    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << process.error();
}

}  // namespace RecorderLibrariesTests
}  // namespace auren
