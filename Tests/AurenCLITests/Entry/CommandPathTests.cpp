#include "AurenCLI/Entry/CommandPath.hpp"

#include <gtest/gtest.h>

#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace CommandPathTests {

using namespace testsupport;
using Strings = std::vector<std::string>;

// Linux takes any bytes but "/" and NUL in a name; the tool's records and
// messages are UTF-8. A path whose name is not is refused before any work.
TEST(CommandPath, APathThatIsNotUTF8IsAUsageErrorBeforeAnyWork) {
    TemporaryFolder folder;
    const std::string latin1 = (folder / "r\xe9union").string();  // "réunion" in Latin-1
    writeSpeech(folder / "speech.wav", testSentence);
    fs::copy_file(folder / "speech.wav", latin1 + ".wav");
    const std::string speech = (folder / "speech.wav").string();
    const std::string uuid = "0F3C2B9A-5D4E-4B7A-9C1D-2E3F4A5B6C7D";
    const std::vector<std::pair<Strings, std::string>> cases{
        {{"record", "start", "--duration", "5", "--directory", latin1}, "--directory"},
        {{"record", "start", "--vocabulary-file", latin1 + ".txt"}, "--vocabulary-file"},
        {{"record", "status", "--directory", latin1, "--json"}, "--directory"},
        {{"record", "stop", uuid, "--directory", latin1}, "--directory"},
        {{"transcribe", latin1 + ".wav", "--locale", "en-US"}, "<input>"},
        {{"transcribe", speech, "--locale", "en-US", "-o", latin1 + ".json"}, "--output"},
    };
    for (const auto& [arguments, name] : cases) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const ToolRun run = runMurmel(arguments, {{"AUREN_DATA_DIR", (folder / "sessions").string()}});
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: " + name + " must be a UTF-8 path.\n", 0), 0u) << run.err;
        // Nothing was made: no session folder, no transcript, no sessions folder.
        EXPECT_EQ(namesIn(folder.path()), (Strings{"r\xe9union.wav", "speech.wav"}));
    }
}

}  // namespace CommandPathTests
}  // namespace auren
