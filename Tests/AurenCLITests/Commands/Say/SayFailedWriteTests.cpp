// `murmel say -o` into folders it cannot write: every run ends with its
// error and status 1, never with an abort of the engine left speaking.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLITests/Commands/Say/SayHome.hpp"

namespace auren {
namespace SayFailedWriteTests {

namespace fs = std::filesystem;
using testsupport::SayHome;

constexpr int runs = 50;

// Starts `say -o <folder>/out.wav` `runs` times in one shell, after `setup`,
// under its own user and mount namespaces when `mounted` (a tmpfs of its own
// at the folder): one "status N" line each.
std::unique_ptr<testsupport::ToolProcess> startSaying(const SayHome& home, const fs::path& folder,
                                                      const std::string& setup, bool mounted) {
    std::string text;
    for (int sentence = 0; sentence < 12; ++sentence) text += "A sentence long enough to keep the voice speaking. ";
    const std::string script = setup + "for i in $(seq " + std::to_string(runs) +
                               "); do \"$MURMEL\" say -v flite:slt -o \"$FOLDER/out.wav\" \"$TEXT\"; "
                               "echo \"status $?\"; done";
    std::vector<std::string> arguments = {"/bin/sh", "-c", script};
    if (mounted) arguments.insert(arguments.begin(), {"/usr/bin/unshare", "--user", "--map-root-user", "--mount"});
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    auto process = std::make_unique<testsupport::ToolProcess>(
        program, arguments,
        home.environment({{"MURMEL", testsupport::murmelPath()}, {"FOLDER", folder.string()}, {"TEXT", text}}));
    process->closeInput();
    return process;
}

// Whether this machine lets a test mount a tmpfs in namespaces of its own.
bool canMount(const SayHome& home) {
    const fs::path probe = home.folder / "probe";
    fs::create_directories(probe);
    const testsupport::ToolRun run = testsupport::runProgram(
        "/usr/bin/unshare", {"--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                             "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", probe.string()});
    return run.status == 0;
}

TEST(SayFailedWrite, FullReadOnlyAndMissingFoldersEndEveryRunWithItsErrorAndNoAbort) {
    SayHome home;
    struct Case {
        const char* name;
        std::string setup;
        bool mounted;
    };
    const Case cases[] = {
        {"missing", "", false},
        // A tmpfs of one page: the temporary is made, its samples do not fit.
        {"full", "mount -t tmpfs -o size=4k tmpfs \"$FOLDER\" && ", true},
        {"read-only", "mount -t tmpfs -o ro tmpfs \"$FOLDER\" && ", true},
    };
    const bool mounts = canMount(home);
    // The folders side by side, each run after run.
    std::vector<std::unique_ptr<testsupport::ToolProcess>> started;
    for (const Case& c : cases) {
        const fs::path folder = home.folder / c.name;
        if (c.mounted && mounts) fs::create_directories(folder);
        started.push_back(c.mounted && !mounts ? nullptr : startSaying(home, folder, c.setup, c.mounted));
    }
    for (std::size_t index = 0; index < started.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        if (!started[index]) {
            std::cout << "[ SKIPPED  ] " << c.name << ": no tmpfs can be mounted here\n";
            continue;
        }
        const int status = started[index]->finish();
        const std::string out = started[index]->output();
        const std::string err = started[index]->error();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
        const std::vector<std::string> lines = testsupport::linesOf(out);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(runs)) << out << err;
        for (const std::string& line : lines) EXPECT_EQ(line, "status 1");
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        EXPECT_EQ(err.find("Assertion"), std::string::npos) << err;
        for (const std::string& error : testsupport::linesOf(err)) EXPECT_TRUE(error.starts_with("Error: ")) << error;
        EXPECT_FALSE(fs::exists(home.folder / c.name / "out.wav"));
    }
}

}  // namespace SayFailedWriteTests
}  // namespace auren
