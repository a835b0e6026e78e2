// A foreground recording whose live lines cannot be written: the real tool on
// a private sound server playing speech on its output.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "RecordingRunSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecordStartOutputTests {

using namespace testsupport;
using testsupport::PrivatePulseServer;

// The recording stops at its first live line, keeps its audio and ends with
// status 1: quietly when the reader has gone, with the reason when the disk
// is full. The duration only ends a recording whose failure went unnoticed.
TEST(RecordStartOutput, ALiveLineThatCannotBeWrittenStopsAndSavesTheRecording) {
    PrivatePulseServer pulse;
    const auto speech = pulse.folder() / "speech.wav";
    writeRepeatedSpeech(speech, testSentence, 20);
    const auto player = pulse.play(speech);
    struct Case {
        const char* name;
        bool fullDisk;
        std::string lastLine;  // after "Saved <folder>"
    };
    const Case cases[] = {
        {"reader gone", false, ""},
        {"disk full", true, "Cannot write to standard output: No space left on device.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingScratch scratch;
        const auto sessions = scratch / "meetings";
        const std::vector<std::string> arguments{"record",      "start", "--source",    "system",
                                                 "--locale",    "en-US", "--duration",  "90",
                                                 "--directory", sessions.string(), "--no-postprocess"};
        int status = 0;
        std::string error;
        if (c.fullDisk) {
            std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" > /dev/full", murmelPath()};
            shell.insert(shell.end(), arguments.begin(), arguments.end());
            ToolProcess process("/bin/sh", shell, scratchEnvironment(scratch.path()));
            process.closeInput();
            status = process.finish();
            error = process.error();
        } else {
            ToolProcess process(murmelPath(), arguments, scratchEnvironment(scratch.path()));
            process.closeInput();
            process.closeOutput();
            status = process.finish();
            error = process.error();
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << error;
        const std::string id = recordedSessionID(error);
        ASSERT_FALSE(id.empty()) << error;
        const auto folder = sessions / (id + ".auren");
        EXPECT_TRUE(error.ends_with("Saved " + folder.string() + "\n" + c.lastLine)) << error;
        EXPECT_GT(secondsOfAudio(folder / "audio" / "system"), 0.0);
        // Stopped well before its duration: by the failed line.
        const nlohmann::json saved = statusOf(folder);
        EXPECT_NE(saved.contains("exit") ? saved["exit"].value("reason", "") : "", "duration") << saved.dump();
    }
}

}  // namespace RecordStartOutputTests
}  // namespace auren
