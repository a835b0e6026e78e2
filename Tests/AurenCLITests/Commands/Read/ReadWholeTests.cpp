// `murmel read --print-text` gives a document's whole text, or refuses it
// with a sentence: never a part of it with status 0, never an allocator's
// failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ReadWholeTests {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and points the tool's support, cache and data folders
// into it, so runs share no stored state.
struct Desk {
    testsupport::TemporaryFolder root;

    std::map<std::string, std::string> environment() const {
        return {{"AUREN_SUPPORT_DIR", (root / "support").string()}, {"XDG_CACHE_HOME", (root / "cache").string()},
                {"XDG_DATA_HOME", (root / "data").string()}};
    }
};

TEST(ReadWhole, APageNestedDeeperThanTheParsersLimitIsReadToItsLastLine) {
    const Desk desk;
    std::string page = "<html><body>\n";
    // No font element is closed, so each one opens inside the one before: paragraph 400 sits 400
    // elements deep.
    for (int number = 1; number <= 400; ++number) page += "<font>Paragraph number " + std::to_string(number) + "\n";
    page += "<p>The last line.</p></body></html>\n";
    const fs::path file = desk.root / "unclosed-font.html";
    std::ofstream(file) << page;
    const testsupport::ToolRun run = testsupport::runMurmel({"read", file.string(), "--print-text"}, desk.environment());
    ASSERT_EQ(run.status, 0) << run.err;
    // The trailing space keeps 1 from matching 10 or 100; it stands where the page has a line
    // break, since font is inline.
    for (const int number : {1, 254, 255, 256, 399})
        EXPECT_NE(run.out.find("Paragraph number " + std::to_string(number) + " "), std::string::npos) << number;
    // The paragraph element that follows starts a new block, so this number ends its line.
    EXPECT_NE(run.out.find("Paragraph number 400\n"), std::string::npos) << run.out.substr(run.out.size() - 200);
    EXPECT_NE(run.out.find("The last line."), std::string::npos);
}

TEST(ReadWhole, AnEndlessStandardInputIsRefusedWithItsLimit) {
    const Desk desk;
    // The shell takes the argument after the script as $0, so the tool's path needs no quoting,
    // and exec makes the status the tool's own.
    const testsupport::ToolRun run =
        testsupport::runProgram("/bin/sh", {"-c", "exec \"$0\" read - --print-text < /dev/zero", testsupport::murmelPath()},
                                desk.environment());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Standard input is larger than 16 MB.\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace ReadWholeTests
}  // namespace auren
