#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

// The tool on a meeting of one user run by another: root (sudo) on a user's
// meeting must change nothing there, and a user whose meeting holds files
// they cannot read is told which file and why.
namespace auren {
namespace AnotherUsersMeetingTests {

namespace fs = std::filesystem;
using testsupport::ToolRun;

constexpr uid_t owner = 4242;

// Gives every entry of the tree at `path` to `uid`, without following links.
void giveTree(const fs::path& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
    }
}

// Every entry below `folder` with its owner, mode, size and a hash of its bytes.
std::map<std::string, std::string> ownedTree(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
        std::string shown = "uid " + std::to_string(status.st_uid) + ", mode " + std::to_string(status.st_mode & 07777);
        if (S_ISREG(status.st_mode)) {
            const std::string bytes = testsupport::readFile(entry.path());
            shown += ", " + std::to_string(bytes.size()) + " bytes, hash " +
                     std::to_string(std::hash<std::string>{}(bytes));
        }
        found[fs::relative(entry.path(), folder).string()] = shown;
    }
    return found;
}

// A labelled finished meeting alone in its sessions folder, with support,
// home and cache folders of its own, all owned by the user `owner`.
class OwnedMeeting {
public:
    OwnedMeeting() {
        built_ = folders_.labelled();
        SpeakerProfileStore(folders_.support() / "Speakers", testsupport::testEnv()).update([](SpeakerProfileDatabase& database) {
            database.profiles = {testsupport::samplePerson("P1", "Ann", {}, testsupport::labelledSessionMade)};
        });
        for (const char* folder : {"Support", "home", "cache", "config", "state", "data"}) {
            fs::create_directories(folders_.path() / folder);
        }
        ::chmod(folders_.path().c_str(), 0755);
        giveTree(folders_.path(), owner);
    }

    const fs::path& session() const { return built_.folder; }
    const std::string& id() const { return built_.id; }
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> environment = folders_.environment();
        environment["HOME"] = (folders_.path() / "home").string();
        environment["XDG_CONFIG_HOME"] = (folders_.path() / "config").string();
        environment["XDG_STATE_HOME"] = (folders_.path() / "state").string();
        environment["XDG_DATA_HOME"] = (folders_.path() / "data").string();
        return environment;
    }
    // The meeting's folder and the people store, as a writer may change them.
    std::map<std::string, std::string> written() const {
        std::map<std::string, std::string> found = ownedTree(folders_.sessions());
        for (const auto& [path, shown] : ownedTree(folders_.support())) found["Support/" + path] = shown;
        return found;
    }

    // murmel as the user who ran the test (root).
    ToolRun run(const std::vector<std::string>& arguments) const {
        return testsupport::runMurmel(arguments, environment());
    }
    // murmel as the meeting's owner.
    ToolRun runAsOwner(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"--reuid=" + std::to_string(owner), "--regid=" + std::to_string(owner),
                                     "--clear-groups", "--", testsupport::murmelPath()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> environment = this->environment();
        // The leak checker cannot stop the threads of a process without privileges.
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
        return testsupport::runProgram("/usr/bin/setpriv", all, environment);
    }

private:
    testsupport::SessionFolders folders_;
    testsupport::BuiltSession built_;
};

bool canSwitchUsers() { return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv"); }

// Every writer run by root on a meeting of another user refuses it with one
// sentence and leaves every file, owner and mode as it was; before, the
// files it replaced became root's and their owner could no longer open them.
TEST(AnotherUsersMeeting, EveryWriterRunByRootRefusesTheMeetingAndChangesNothing) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to own a meeting by another user";
    struct WriterCase {
        const char* what;
        std::vector<std::string> arguments;  // the session folder is put in place of "S"
    };
    const std::vector<WriterCase> writers{
        {"session rename", {"session", "rename", "S", "Planning"}},
        {"speakers rename", {"speakers", "rename", "S", "S1", "Ann"}},
        {"speakers link to a new person", {"speakers", "link", "S", "S2", "new:Dana"}},
        {"export --all", {"session", "export", "S", "--all"}},
        {"delete --audio-only", {"session", "delete", "S", "--audio-only", "--yes"}},
    };
    // The meeting's folder, or for a new person first the people store.
    const std::string refused = " belongs to another user (uid " + std::to_string(owner) +
                                "); run the command as that user, so that its files stay theirs.";
    for (const WriterCase& writer : writers) {
        const OwnedMeeting meeting;
        const auto before = meeting.written();
        std::vector<std::string> arguments = writer.arguments;
        for (std::string& argument : arguments) {
            if (argument == "S") argument = meeting.session().string();
        }
        const ToolRun run = meeting.run(arguments);
        EXPECT_NE(run.status, 0) << writer.what << "\n" << run.out;
        EXPECT_NE(run.err.find(refused), std::string::npos) << writer.what << "\n" << run.err;
        EXPECT_EQ(meeting.written(), before) << writer.what;
    }
}

// A file of the meeting its owner cannot read (left root's 0600 by an
// earlier run as root) is named with the cause, and nothing is reported as
// done without it.
TEST(AnotherUsersMeeting, AFileTheOwnerCannotReadIsNamedWithItsCause) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to run the tool as another user";
    struct UnreadableCase {
        const char* what;
        const char* file;  // in the session, made root's with mode 0600
        std::vector<std::string> arguments;
        int status;
        std::string out;  // a part of standard output
        std::string err;  // a part of standard error
    };
    const std::string denied = "cannot be read: Cannot open summary.json: Permission denied.";
    const std::vector<UnreadableCase> cases{
        {"session list", "manifest.json", {"session", "list"}, 0, "unreadable",
         ": the session cannot be read: Cannot open manifest.json: Permission denied."},
        {"summarize", "summary.json", {"session", "summarize", "S"}, 1,
         "Cannot read the saved summary: Cannot open summary.json: Permission denied.", ""},
        {"export --all", "summary.json", {"session", "export", "S", "--all"}, 1, "",
         "The transcript files were left as they are, because summary.json " + denied},
    };
    for (const UnreadableCase& given : cases) {
        const OwnedMeeting meeting;
        const fs::path file = meeting.session() / given.file;
        if (!fs::exists(file)) testsupport::writeFile(file, "{}");
        ASSERT_EQ(::lchown(file.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        const auto before = ownedTree(meeting.session());
        std::vector<std::string> arguments = given.arguments;
        for (std::string& argument : arguments) {
            if (argument == "S") argument = meeting.session().string();
        }
        const ToolRun run = meeting.runAsOwner(arguments);
        EXPECT_EQ(run.status, given.status) << given.what << "\n" << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(given.out), std::string::npos) << given.what << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(given.err), std::string::npos) << given.what << "\n" << run.err;
        EXPECT_EQ(ownedTree(meeting.session()), before) << given.what;
    }
}

}  // namespace AnotherUsersMeetingTests
}  // namespace auren
