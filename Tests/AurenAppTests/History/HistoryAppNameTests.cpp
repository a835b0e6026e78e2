/*
 * Checks how an application name is chosen from a typed name, a process id, the windows of a
 * display and desktop entry files. DesktopFolders writes entries below a temporary folder and
 * builds an Environment that points there, so the expected names come from entries the tests
 * wrote. Sources::live takes that environment, and the tests then replace single lookups, such as
 * the window list, before they call historyAppName. Other tests ask DesktopEntryNames directly
 * about matching, languages, folder order and entries that appear later. Real child processes and
 * a real window cover the parts that read /proc and the display.
 */
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include "AurenAppModel/History/DesktopEntryNames.hpp"
#include "AurenAppModel/History/HistoryAppName.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"
#include "AppDisplay.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace HistoryAppNameTests {

namespace fs = std::filesystem;

// A program of ours that sleeps until it is killed, reaped at the end.
struct SleepingChild {
    // Must stay declared before started: members are initialized in declaration order, and the
    // lambda below reads pid.
    std::int32_t pid = ProcessSpawner::spawnProgram(
        ProcessSpawner::Request{.executable = "/bin/sleep", .arguments = {"600"}, .newSession = true});
    // Once it runs the program (a child is a copy of the parent until then).
    bool started = testsupport::waitUntil([this] {
        // The error code overload keeps a failed read from throwing, so a link that can't be read
        // yet just means another try.
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        return !error && program.filename() == "sleep";
    });
    // Declared because the deleted copy constructor suppresses the implicit default one. A copy
    // would kill and reap the same process id twice.
    SleepingChild() = default;
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;
    // SIGKILL can't be caught or ignored, so the blocking wait after it ends, and no zombie is
    // left behind.
    ~SleepingChild() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// A process id no process has: a child that ended and was reaped.
std::int32_t endedPid() {
    // The wait matters as much as the exit: until it is reaped, an ended child stays a zombie that
    // still has its /proc folder.
    const std::int32_t pid =
        ProcessSpawner::spawnProgram(ProcessSpawner::Request{.executable = "/bin/true", .newSession = true});
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Application folders in a temporary XDG_DATA_HOME and two XDG_DATA_DIRS.
struct DesktopFolders {
    // Comes first because the three paths below are built from it.
    testsupport::TemporaryFolder folder;
    fs::path user = folder / "home-data" / "applications";
    fs::path first = folder / "first" / "applications";
    fs::path second = folder / "second" / "applications";

    // The variables name the parents of the "applications" folders. The "relative" part between
    // the two system folders is there to be skipped, since only absolute paths count.
    Environment environment(const std::string& lang = "en_US.UTF-8") const {
        return Environment{{"XDG_DATA_HOME", (folder / "home-data").string()},
                           {"XDG_DATA_DIRS", (folder / "first").string() + ":relative:" + (folder / "second").string()},
                           {"LANG", lang}};
    }
    // The id may hold a subfolder, as in "vendor/tool.desktop", so the parent of the file is
    // created rather than just the given folder.
    void entry(const fs::path& where, const std::string& id, const std::string& body) const {
        fs::path file = where / id;
        fs::create_directories(file.parent_path());
        testsupport::writeFile(file, body);
    }
};

TEST(HistoryAppName, TheTypedNameWinsElseTheProcessIsNamedByItsWindowOrItsOwnName) {
    DesktopFolders folders;
    folders.entry(folders.second, "org.gnome.gedit.desktop",
                  "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gedit %U\nStartupWMClass=Gedit\n");
    SleepingChild child;
    ASSERT_TRUE(child.started);
    const std::int32_t running = child.pid;
    // These two ids need not belong to running processes: they only tie a listed window to the
    // question asked about it.
    const std::int32_t windowed = 424242;
    const std::int32_t unnamedWindow = 434343;
    const std::int32_t gone = endedPid();
    HistoryAppName::Sources sources = HistoryAppName::Sources::live(folders.environment());
    sources.windows = [=] {
        // The window with process id 0 is a trap: it has a class that an entry names, yet the
        // "process id 0" case below must still get no name.
        return std::vector<ClientWindow>{
            {.pid = 0, .className = "Gedit", .instanceName = "gedit"},
            {.pid = windowed, .className = "Gedit", .instanceName = "gedit"},
            {.pid = unnamedWindow, .className = "Obscure", .instanceName = "obscure"},
        };
    };
    sources.processName = [=](std::int32_t pid) -> std::optional<std::string> {
        if (pid == unnamedWindow) return "obscure-bin";
        // The child and the ended process go to the real lookup, so "sleep" is truly read from the
        // running program.
        return HistoryAppName::processName(pid);
    };
    struct Case {
        const char* name;
        std::optional<std::string> typed;
        std::optional<std::int32_t> pid;
        std::optional<std::string> want;
    };
    // The cases follow the order of preference. For example, 434343 has no typed name, its class
    // "Obscure" matches no entry, and so the process name "obscure-bin" is the answer.
    const std::vector<Case> cases = {
        {"typed wins", std::string("Terminal"), windowed, std::string("Terminal")},
        {"empty typed: the window's desktop entry", std::string(), windowed, std::string("Text Editor")},
        {"no typed: the window's desktop entry", std::nullopt, windowed, std::string("Text Editor")},
        {"a window no entry names: the process's name", std::nullopt, unnamedWindow, std::string("obscure-bin")},
        {"no window: the real child's /proc name", std::nullopt, running, std::string("sleep")},
        {"neither window nor process", std::nullopt, gone, std::nullopt},
        {"no process at all", std::nullopt, std::nullopt, std::nullopt},
        {"process id 0", std::string(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryAppName::historyAppName(c.typed, c.pid, sources), c.want);
    }
}

TEST(HistoryAppName, AWindowOfThisProcessOnTheDisplayIsNamedByItsDesktopEntry) {
    apptests::testApplication();
    QWidget window;
    window.setWindowTitle(QStringLiteral("HistoryAppName"));
    window.resize(200, 100);
    window.show();
    // Processes pending events and synchronizes with the window system, so that the show request
    // gets through before the list is read.
    QGuiApplication::sync();
    const std::string display = apptests::AppDisplay::shared().display;
    std::optional<ClientWindow> mine;
    // qWaitFor keeps handling events between tries, which the window needs to finish showing. The
    // limit is one minute, and the ASSERT guards the later use of mine->className.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const ClientWindow& listed : ClientWindowList::read(display)) {
                if (listed.pid == ::getpid() && !listed.className.empty()) mine = listed;
            }
            return mine.has_value();
        },
        60000))
        << "the display lists a window of this process with its WM_CLASS";
    DesktopFolders folders;
    // The class is taken from the display, so the test need not know what the toolkit sets. The
    // entry's name can't be mistaken for a process name.
    folders.entry(folders.first, "window-of-the-test.desktop",
                  "[Desktop Entry]\nName=Window Of The Test\nStartupWMClass=" + mine->className + "\n");
    HistoryAppName::Sources sources = HistoryAppName::Sources::live(folders.environment());
    sources.windows = [display] { return ClientWindowList::read(display); };
    EXPECT_EQ(HistoryAppName::historyAppName(std::string(), ::getpid(), sources),
              std::optional<std::string>("Window Of The Test"));
    EXPECT_TRUE(ClientWindowList::read(std::string()).empty()) << "no display, no windows";
}

TEST(HistoryAppName, DesktopEntriesAreFoundByClassIdOrItsLastPartInTheirOwnLanguage) {
    DesktopFolders folders;
    folders.entry(folders.first, "org.kde.konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\n");
    // The action group comes first with its own Name, which must not be taken for the
    // application's. "Name = " also checks that spaces around the equals sign are dropped.
    folders.entry(folders.first, "firefox-esr.desktop",
                  "# comment\n[Desktop Action new]\nName=New Window\n[Desktop Entry]\nName = Firefox ESR\n"
                  "Name[fr]=Firefox (fr)\nName[fr_CA]=Firefox (Canada)\nStartupWMClass=firefox-esr\n");
    folders.entry(folders.first, "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    folders.entry(folders.first, "link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\n");
    folders.entry(folders.first, "nameless.desktop", "[Desktop Entry]\nType=Application\n");
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and can't continue it.
    folders.entry(folders.first, "broken.desktop", "[Desktop Entry]\nName=\xC3\x28\n");
    // The file itself holds a backslash and an "s", the entry format's escape for a space.
    folders.entry(folders.first, "escaped.desktop", "[Desktop Entry]\nName=Two\\sWords\n");
    folders.entry(folders.first, "vendor/tool.desktop", "[Desktop Entry]\nName=Vendor Tool\n");
    // The user's own entry hides the system's of the same id.
    folders.entry(folders.user, "gimp.desktop", "[Desktop Entry]\nName=My GIMP\n");
    folders.entry(folders.second, "gimp.desktop", "[Desktop Entry]\nName=GNU Image Manipulation Program\n");
    // The name is complete before the 307200 filler bytes, and these form a comment line, so only
    // the size can rule the entry out.
    folders.entry(folders.first, "big.desktop", "[Desktop Entry]\nName=Big\n" + std::string(300 * 1024, '#'));
    struct Case {
        const char* name;
        std::string lang, className, instanceName;
        std::optional<std::string> want;
    };
    // For the languages, fr_CA.UTF-8 loses its encoding and finds Name[fr_CA], while
    // fr_FR.UTF-8@euro has no Name[fr_FR] and falls back to Name[fr].
    const std::vector<Case> cases = {
        {"the last part of a reverse-domain id", "en_US.UTF-8", "konsole", "konsole", std::string("Konsole")},
        {"StartupWMClass, plain name", "en_US.UTF-8", "Firefox-esr", "firefox-esr", std::string("Firefox ESR")},
        {"the country's name", "fr_CA.UTF-8", "Firefox-esr", "firefox-esr", std::string("Firefox (Canada)")},
        {"the language's name", "fr_FR.UTF-8@euro", "Firefox-esr", "firefox-esr", std::string("Firefox (fr)")},
        {"the id in another letter case", "C", "GIMP", "gimp", std::string("My GIMP")},
        {"a hidden entry names nothing", "en_US.UTF-8", "Hidden", "hidden", std::nullopt},
        {"a link is not an application", "en_US.UTF-8", "Link", "link", std::nullopt},
        {"an entry without a name", "en_US.UTF-8", "Nameless", "nameless", std::nullopt},
        {"a name that is not UTF-8", "en_US.UTF-8", "Broken", "broken", std::nullopt},
        {"escapes read", "en_US.UTF-8", "Escaped", "escaped", std::string("Two Words")},
        {"a subfolder joins the id", "en_US.UTF-8", "vendor-tool", "", std::string("Vendor Tool")},
        {"a file too large to be an entry", "en_US.UTF-8", "Big", "big", std::nullopt},
        {"no class", "en_US.UTF-8", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because the language comes in through the environment.
        DesktopEntryNames names(folders.environment(c.lang));
        EXPECT_EQ(names.name(c.className, c.instanceName), c.want);
    }
}

TEST(HistoryAppName, AnEntryInstalledLaterIsFound) {
    DesktopFolders folders;
    // The folder exists but is empty at the first lookup, so the later change is to a folder that
    // was already there.
    fs::create_directories(folders.first);
    // The same object answers before and after, which shows that an earlier miss does not stick.
    DesktopEntryNames names(folders.environment());
    EXPECT_EQ(names.name("Later", "later"), std::nullopt);
    // A new file changes its folder's time; a coarse clock may need a moment.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Removing the file makes each try add a folder entry again and so renew the folder's
        // time; rewriting the file in place would leave that time alone. On the first try there is
        // nothing to remove, which is no error.
        fs::remove(folders.first / "later.desktop");
        folders.entry(folders.first, "later.desktop", "[Desktop Entry]\nName=Later App\n");
        return names.name("Later", "later") == std::optional<std::string>("Later App");
    }));
}

TEST(HistoryAppName, TheFoldersAreTheUsersThenTheSystemsAbsoluteOnes) {
    // With only HOME set, the user's folder is derived from it and the two standard system folders
    // follow.
    EXPECT_EQ(DesktopEntryNames::folders(Environment{{"HOME", "/home/ann"}}),
              (std::vector<fs::path>{"/home/ann/.local/share/applications", "/usr/local/share/applications",
                                     "/usr/share/applications"}));
    // The relative XDG_DATA_HOME is dropped, and there is no HOME to replace it. Of "/a:b:/a", "b"
    // is relative and the second "/a" a duplicate, which leaves one folder.
    EXPECT_EQ(DesktopEntryNames::folders(Environment{{"XDG_DATA_HOME", "relative"}, {"XDG_DATA_DIRS", "/a:b:/a"}}),
              std::vector<fs::path>{"/a/applications"});
}

}  // namespace HistoryAppNameTests
}  // namespace auren
