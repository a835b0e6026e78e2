// What a started recorder of the real tool has mapped: no part of the web
// engine, which only the page reader of `murmel read https://…` loads, and
// none of the libraries the tool opens at the first call of one of their
// functions (the media, the screen text's recognizer, the PDF reader, the
// system voices, the live speech engine, the downloads, the archives, the
// natural voices' tokenizer), which a recording that only records never
// calls.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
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

// The files of /proc/<pid>/maps whose name starts with one of `names`, each
// once.
std::vector<std::string> mappingsNamed(int pid, const std::vector<std::string>& names) {
    std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/maps"));
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        for (const std::string& name : names) {
            if (file.starts_with(name)) {
                if (std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
                break;
            }
        }
    }
    return found;
}

// The libraries opened at their first call, and the largest of what they
// bring with them.
const std::vector<std::string> openedAtFirstCall{
    "libavformat.", "libavcodec.", "libswresample.", "libavutil.", "libx265.", "librsvg-", "libtesseract.",
    "liblept.", "libpoppler", "libglib-2.0.", "libflite", "libespeak-ng.", "libpocketsphinx.", "libsphinxbase.",
    "libcurl", "libzip.", "libsentencepiece"};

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
    EXPECT_EQ(mappingsNamed(process.pid(), openedAtFirstCall), std::vector<std::string>{});
    ::kill(process.pid(), SIGINT);
    const int status = process.finish();
    ASSERT_TRUE(WIFEXITED(status)) << process.error();
}

}  // namespace RecorderLibrariesTests
}  // namespace auren
