/*
 * Checks that the people launch work, which finishes interrupted forgets of voices and removes old
 * render folders, runs once no matter who asks first, and that showing the People section builds
 * the window and leads on to Meetings. Work meant for another thread is put in a queue that the
 * tests empty by hand, so they can count tasks and choose when they run. A counter in the
 * temporary-folder callback shows how often the launch work has run.
 */
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QMainWindow>

#include "AurenApp/Delegate/AppPeople.hpp"
#include "AurenAppModel/Delegate/PeopleLaunch.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/People/PeoplePane.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "MainWindow/People/PeoplePaneHarness.hpp"

#include <QPushButton>

namespace auren {
namespace AppPeopleTests {

namespace fs = std::filesystem;
using apptests::DelegateSettingsHarness;
using apptests::peoplePerson;
using apptests::peopleSample;

// A support folder with a people store, a sessions folder and a private
// temporary folder; the launch's work waits in `jobs`.
struct LaunchFolders {
    testsupport::TemporaryFolder folder;
    fs::path support = folder / "support";
    fs::path sessions = folder / "Sessions";
    fs::path temporary = folder / "tmp";
    // Shared, as is the counter below, because the callbacks in the parts hold copies and may be
    // kept after the call that made them.
    std::shared_ptr<std::deque<std::function<void()>>> jobs = std::make_shared<std::deque<std::function<void()>>>();
    std::shared_ptr<int> sweeps = std::make_shared<int>(0);

    LaunchFolders() {
        fs::create_directories(support / "Speakers");
        fs::create_directories(sessions);
        fs::create_directories(temporary);
    }
    // A job left waiting holds the parts that hold the queue.
    ~LaunchFolders() { jobs->clear(); }

    // Makes a new store over the same folder each time, so a check reads what was saved to disk
    // and not what an earlier store object remembers.
    SpeakerProfileStore store() const { return SpeakerProfileStore(support / "Speakers", testsupport::testEnv()); }

    // The callbacks capture copies of the path and the shared pointers, not this object.
    PeopleLaunchParts parts() const {
        return PeopleLaunchParts{
            .speakers = support / "Speakers",
            .sessions = sessions,
            .temporaryFolder =
                [temporary = temporary, sweeps = sweeps] {
                    ++*sweeps;
                    return temporary;
                },
            .env = testsupport::testEnv(),
            .offMain = [jobs = jobs](std::function<void()> job) { jobs->push_back(std::move(job)); },
        };
    }

    void runJobs() const {
        while (!jobs->empty()) {
            // Taken out of the queue before it runs, since a job may add further jobs; the loop
            // runs those as well.
            std::function<void()> job = std::move(jobs->front());
            jobs->pop_front();
            job();
        }
    }

    // A forget of every voice stopped right after the people store step,
    // as a quit would leave it.
    void leavePendingForget() const {
        store().update([](SpeakerProfileDatabase& database) {
            database.profiles = {peoplePerson("P1", "Ann", 5, {peopleSample("a1", "Standup", 40)})};
        });
        // The last callback throws once the people store has been changed, so the forget breaks
        // off before the meetings are dealt with and exactly one pending entry stays in the store.
        EXPECT_ANY_THROW(VoiceProfileService::forget(
            store(), sessions, false, [](const SpeakerProfileDatabase& database) {
                return VoiceProfileService::allForgetRequest(database);
            },
            [] { throw std::runtime_error("quit"); }, testsupport::testEnv()));
        ASSERT_EQ(store().pendingForgets().size(), 1U);
    }
};

TEST(PeopleLaunch, StartsOneTaskForEveryCaller) {
    LaunchFolders folders;
    PeopleLaunch launch(folders.parts());
    launch.resumePendingForgetsOnce();
    launch.resumePendingForgetsOnce();
    // The job is only queued here and never run; the second call must not add another.
    EXPECT_EQ(folders.jobs->size(), 1U);
}

TEST(PeopleLaunch, FinishesAPendingForgetAndSweepsOnlyStaleRenders) {
    LaunchFolders folders;
    folders.leavePendingForget();
    // The three folders separate the two conditions of the sweep: the first has the name and the
    // age, the second only the name, the third only the age. Only the first may go.
    const fs::path stale = folders.temporary / "auren-voice-OLD1";
    const fs::path fresh = folders.temporary / "auren-voice-NEW1";
    const fs::path other = folders.temporary / "someone-else";
    for (const fs::path& made : {stale, fresh, other}) fs::create_directories(made);
    const auto old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(7));
    // Folders are new when made, so the age is set by moving their times back seven hours.
    for (const fs::path& aged : {stale, other}) {
        const struct utimbuf times{old, old};
        ASSERT_EQ(::utime(aged.c_str(), &times), 0);
    }
    LogCapture log;
    PeopleLaunch::run(folders.parts());
    EXPECT_TRUE(folders.store().pendingForgets().empty());
    EXPECT_EQ(folders.store().load().sampleCount(), 0U);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
    // Finishing the forget normally must not leave an error line behind.
    for (const LogLine& line : log.lines()) EXPECT_NE(line.level, LogLevel::error) << line.message;
}

TEST(PeopleLaunch, AnUnfinishedForgetIsOneErrorLineAndEmptyFoldersNone) {
    {
        LaunchFolders folders;
        LogCapture log;
        PeopleLaunch::run(folders.parts());
        EXPECT_TRUE(log.messages("profiles").empty());
        // The sweep takes place even when there is no forget to finish.
        EXPECT_EQ(*folders.sweeps, 1);
    }
    LaunchFolders folders;
    folders.leavePendingForget();
    // The meetings cannot be looked at: the forget stays unfinished.
    fs::remove_all(folders.sessions);
    // A plain file where the sessions folder should be makes every attempt to list the meetings
    // fail, whatever the rights of the user running the test.
    testsupport::writeFile(folders.sessions, "not a folder");
    LogCapture log;
    PeopleLaunch::run(folders.parts());
    EXPECT_EQ(folders.store().pendingForgets().size(), 1U);
    std::vector<std::string> errors;
    for (const LogLine& line : log.lines()) {
        // Selects by the fixed format text and then compares the finished message, so the reason
        // filled in, "incomplete", is checked as well, and a second such line would fail the test.
        if (line.category == "profiles" && line.format.starts_with("A pending forget of voices")) {
            errors.push_back(line.message);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{"A pending forget of voices is not finished yet: incomplete"});
}

// The side over a delegate's harness, its off-main work run at once.
struct PeopleDelegate {
    DelegateSettingsHarness harness;
    LaunchFolders folders;
    std::shared_ptr<AppPeople> side;

    // The side gets the same queue and folders as the launch parts, so a task started from the
    // launch and one started from the section raise the same counter.
    explicit PeopleDelegate(const std::string& name) : harness(name) {
        side = AppPeople::install(
            harness.hooks, AppPeopleParts{.main = harness.main,
                                          .supportFolder = folders.support,
                                          .env = testsupport::testEnv(),
                                          .offMain = [jobs = folders.jobs](std::function<void()> job) {
                                              jobs->push_back(std::move(job));
                                          },
                                          .folders = AppPeopleFolders{.sessions = folders.sessions,
                                                                      .temporaryFolder = folders.parts().temporaryFolder}});
    }

    // A job may post to the main loop and the loop may queue a job, so both are run in turn until
    // a round in which neither had work. The limit of 100 rounds keeps a pair that feeds each
    // other from hanging the test.
    void settle() {
        for (int round = 0; round < 100; ++round) {
            // Noted before the jobs run, because the queue is empty afterwards either way.
            const bool ran = !folders.jobs->empty();
            folders.runJobs();
            if (harness.main->runUntilIdle() == 0 && !ran) return;
        }
    }
};

TEST(AppPeople, TheLaunchAndTheSectionStartOneTaskBetweenThem) {
    // Both orders are tried, since whichever comes first has to start the task and the other has
    // to find it started.
    for (const bool sectionFirst : {false, true}) {
        PeopleDelegate people(sectionFirst ? "people-section-first" : "people-launch-first");
        people.harness.hooks.showSettings = [] {};
        AurenAppDelegate& delegate = people.harness.make();
        people.side->bind(people.harness.delegate);
        if (sectionFirst) people.side->showPeople();
        delegate.applicationDidFinishLaunching();
        people.harness.hooks.resumePendingForgetsOnce();
        people.side->showPeople();
        people.settle();
        // Without this check a section that was never built would also leave the count at 1, from
        // the launch alone.
        ASSERT_NE(delegate.mainWindow()->existingController(MainSection::people), nullptr);
        EXPECT_EQ(*people.folders.sweeps, 1) << (sectionFirst ? "section first" : "launch first");
    }
}

TEST(AppPeople, ShowPeopleMakesTheWindowAndOpenMeetingsLeavesForMeetings) {
    PeopleDelegate people("people-show");
    AurenAppDelegate& delegate = people.harness.make();
    people.side->bind(people.harness.delegate);
    // No window exists yet and the launch is not run in this test, so the window found below was
    // made by showPeople.
    ASSERT_EQ(delegate.mainWindow(), nullptr);
    people.side->showPeople();
    people.settle();
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.mainWindow()->window()->isVisible());
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::people);
    auto* pane = dynamic_cast<PeoplePane*>(delegate.mainWindow()->existingController(MainSection::people));
    ASSERT_NE(pane, nullptr);
    // No people file: the empty state, whose button opens Meetings.
    ASSERT_TRUE(pane->emptyView()->isVisibleTo(pane));
    pane->emptyView()->button()->click();
    people.settle();
    // The click must reach the window through the side's own callback; nothing in the test
    // switches the section directly.
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::meetings);
}

}  // namespace AppPeopleTests
}  // namespace auren
