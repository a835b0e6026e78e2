/*
 * Checks what people export writes and where it agrees to write it. Runs go through the tool home,
 * except where a test needs a terminal as standard output or a certain working folder; two helpers
 * start the program for those and return the same kind of result. Most expected messages are
 * compared whole, so an extra line on standard error fails the test. One test also compares the
 * store files before and after, to show that exporting leaves them as they were.
 */
#include "AurenCLI/Commands/People/PeopleExportCommand.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Commands/People/PeopleToolHome.hpp"
#include "Support/SpawnVectors.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace PeopleExportCommandTests {

namespace fs = std::filesystem;
using testsupport::knownPerson;
using testsupport::PeopleToolHome;
using testsupport::ToolRun;
using testsupport::voiceSample;

const std::string warning = "This file contains voiceprints, which are biometric data about the people in it.\n";

// The exit code, standard error and what reached the terminal of `murmel
// people <arguments>` run with its standard output on a pseudo-terminal (in
// raw mode, so line feeds arrive as written).
ToolRun onTerminal(const PeopleToolHome& home, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "people");
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps the child from inheriting this end.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other end can be opened only after grantpt and unlockpt have succeeded.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no terminal");
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) throw std::runtime_error("no terminal");
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
    int error[2];
    if (::pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves close-on-exec off for descriptors 1 and 2, so these copies survive into the
    // program while the originals close on exec.
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    const std::string program = testsupport::murmelPath();
    const testsupport::SpawnVectors vectors(program, arguments, home.environment());
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.argv(), vectors.envp());
    // The parent's copy of the write end has to be closed before the read loop below; while it is
    // open, the pipe does not report its end and the loop would wait for ever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(error[1]);
    ToolRun run;
    char buffer[4096];
    if (spawned == 0) {
        // Standard error is drained before waitpid, so a child that fills the pipe is not left
        // blocked. Standard output waits in the terminal until the child has ended, so this helper
        // suits short output: a child blocked on a full terminal would keep this loop waiting.
        for (ssize_t count; (count = ::read(error[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, count);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 marks a child ended by a signal, which has no exit code.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The document is small enough for the terminal's buffer; the
        // terminal stays open here, so an empty buffer reads as EAGAIN.
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        for (ssize_t count; (count = ::read(master, buffer, sizeof buffer)) > 0;) run.out.append(buffer, count);
    }
    ::close(error[0]);
    ::close(terminal);
    ::close(master);
    // posix_spawn returns its error instead of setting errno; it is reported here, once the
    // descriptors are closed.
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    return run;
}

// murmel people <arguments> run by a shell from `folder`.
ToolRun inFolder(const PeopleToolHome& home, const fs::path& folder, const std::vector<std::string>& arguments) {
    // "sh" becomes $0 and the folder $1; shift drops the folder, so "$@" is the program and its
    // arguments, with blanks inside them kept. A failed cd stops the chain before the program
    // runs, and exec makes the program's exit code the shell's own.
    std::vector<std::string> shell{"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.string(),
                                   testsupport::murmelPath(), "people"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return testsupport::runProgram("/bin/sh", shell, home.environment());
}

TEST(PeopleExport, WithNobodyTheDocumentHasEveryTopLevelFieldAndNoPeople) {
    const PeopleToolHome home;
    const ToolRun run = home.people({"export"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Needed before reading the second-to-last character; the two checks after it together mean
    // exactly one line feed at the end.
    ASSERT_GE(run.out.size(), 2U);
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_NE(run.out[run.out.size() - 2], '\n');
    const nlohmann::json document = nlohmann::json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    // The JSON library iterates object keys in sorted order, so this list is alphabetical whatever
    // the order in the output.
    EXPECT_EQ(keys, (std::vector<std::string>{"calibrated", "exportedAt", "format", "people", "rememberVoices",
                                              "schemaVersion"}));
    EXPECT_EQ(document.at("people"), nlohmann::json::array());
    EXPECT_EQ(document.at("format"), "auren-people");
    EXPECT_FALSE(fs::exists(home.store().directory())) << "an export creates no store";
}

TEST(PeopleExport, VoiceprintsNeverReachATerminalAndAreAnnouncedWhereverTheyGo) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann", {voiceSample("a1", "M1")})});
    const auto files = home.storeFiles();

    const ToolRun plain = onTerminal(home, {"export"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    const nlohmann::json shown = nlohmann::json::parse(plain.out);
    EXPECT_EQ(shown.at("people")[0].at("samples").size(), 1U);
    EXPECT_EQ(plain.out.find("\"embedding\""), std::string::npos) << plain.out;

    // The refusal comes without the warning, since no voiceprint goes anywhere.
    const ToolRun refused = onTerminal(home, {"export", "--include-voiceprints"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: Voiceprints are not printed to a terminal; use --output FILE.\n");

    const ToolRun piped = home.people({"export", "--include-voiceprints"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, warning);
    const nlohmann::json document = nlohmann::json::parse(piped.out);
    EXPECT_EQ(document.at("people")[0].at("samples")[0].count("embedding"), 1U) << piped.out;

    // A terminal does not stop a file.
    const fs::path file = home.folders.path() / "voices.json";
    const ToolRun written = onTerminal(home, {"export", "--include-voiceprints", "-o", file.string()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, file.string() + "\n");
    EXPECT_EQ(written.err, warning);
    EXPECT_NE(testsupport::readFile(file).find("\"embedding\""), std::string::npos);
    EXPECT_EQ(home.storeFiles(), files);
}

TEST(PeopleExport, OutputIsANewPrivateFileAtTheCleanedPathAndNeverReplacesAnEntry) {
    const PeopleToolHome home;
    home.save({knownPerson("P1", "Ann")});
    const fs::path folder = home.folders.path() / "work";
    fs::create_directories(folder);
    const fs::path file = folder / "p.json";

    // Folder a does not exist, so the path works only because "a/.." is removed from the text
    // first; the printed path is absolute and cleaned.
    const ToolRun first = inFolder(home, folder, {"export", "-o", "./a/../p.json"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, file.string() + "\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string bytes = testsupport::readFile(file);
    EXPECT_EQ(nlohmann::json::parse(bytes).at("people")[0].at("id"), "P1");

    const std::string taken = "Error: " + file.string() +
                              " already exists; Murmel never replaces a file here. Choose another name.\n";
    const ToolRun again = inFolder(home, folder, {"export", "-o", "./a/../p.json"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, taken);
    EXPECT_EQ(testsupport::readFile(file), bytes);

    // The warning comes first even when the file is then refused.
    const ToolRun voiceprints = home.people({"export", "--include-voiceprints", "-o", file.string()});
    EXPECT_EQ(voiceprints.status, 1);
    EXPECT_EQ(voiceprints.err, warning + taken);
    EXPECT_EQ(testsupport::readFile(file), bytes);

    // A link at the name is taken too, and its target is left alone.
    const fs::path target = folder / "target.txt";
    testsupport::writeFile(target, "kept");
    const fs::path link = folder / "link.json";
    fs::create_symlink(target, link);
    const ToolRun linked = home.people({"export", "-o", link.string()});
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.err, "Error: " + link.string() +
                              " already exists; Murmel never replaces a file here. Choose another name.\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::readFile(target), "kept");

    // "~" is the home folder.
    const fs::path home_ = home.environment().at("HOME");
    fs::create_directories(home_);
    const ToolRun tilde = home.people({"export", "--output", "~/people.json"});
    EXPECT_EQ(tilde.status, 0) << tilde.err;
    EXPECT_EQ(tilde.out, (home_ / "people.json").string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(home_ / "people.json"));
}

TEST(PeopleExport, AStoreThatCannotBeReadWritesNothing) {
    const PeopleToolHome home;
    fs::create_directories(home.store().directory());
    testsupport::writeFile(home.store().databaseURL(), "{\"schemaVersion\":");
    const fs::path file = home.folders.path() / "p.json";
    const ToolRun run = home.people({"export", "--include-voiceprints", "-o", file.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Starting with "Error: " also means that the voiceprint warning was not printed: the store is
    // read before the warning, and the warning comes before the file is created.
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0U) << run.err;
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace PeopleExportCommandTests
}  // namespace auren
