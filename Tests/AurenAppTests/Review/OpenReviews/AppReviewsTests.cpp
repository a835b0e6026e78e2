/*
 * Drives the app's open reviews from the request to open one, through holds by maintenance work,
 * to closing and quitting. A rig supplies the app's parts as recording callbacks and loads real
 * review windows over recorded sessions, so the tests look both at the windows and at what the app
 * was told. The shared state maps a meeting's id to its open review and also tracks openings under
 * way, holds and ended maintenance. Work advances when a test pumps or settles the rig, and time
 * limits pass when it advances the manual timer. Checks made straight after a call, before any
 * pumping, therefore see what the call did synchronously. The last tests use the live word list
 * and corrections functions on files of their own, without the rig.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/OpenReviews/AppReviews.hpp"
#include "AurenApp/Review/OpenReviews/AppReviewsLive.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AppReviewsTests {

using apptests::ReviewWindowRig;
using Command = ReviewMaintenance::Command;

// A recorded meeting "Standup", labelled unless asked otherwise.
struct Meeting {
    testsupport::LabelledSession session;

    explicit Meeting(bool labelled = true) {
        // Three labels for two speakers, the first of whom comes back. A session left without
        // labels is what the review refuses to open, which the alert test relies on.
        if (labelled) session.label({"S1", "S2", "S1"});
        session.close();
    }
    const std::string& id() const { return session.id(); }
    AppReviewRequest request(std::string name = "Standup") const {
        return AppReviewRequest{.sessionID = session.id(), .directory = session.session(), .name = std::move(name)};
    }
};

// The reviews over real review sessions on the window rig's manual main
// executor and fake playback, with the app's parts recorded: the alerts, the
// loads, the list's refreshes, the background job's holds, the meeting
// under automatic relabelling, the registry of sessions in use and the
// quit's answers.
class ReviewsRig {
public:
    // Declared first and so destroyed last: the parts below use its executor, timer, defaults
    // folder and environment.
    ReviewWindowRig window{false};
    testsupport::TemporaryFolder people;
    MeetingAppState state;
    SessionUses uses{SessionUses::Setup{}};
    // Stands in for the background job: a test puts a hold here under the meeting's id before it
    // announces the hold, and takes it out before it announces the end.
    std::map<std::string, ReviewMaintenance::Hold> jobHolds;
    std::optional<std::string> relabelling;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> opened;
    std::vector<bool> replies;
    // Weak, so that recording a review does not keep it alive; a test can tell that a review has
    // gone because lock() gives null. A load that fails adds nothing here, though it counts in
    // loads.
    std::vector<std::weak_ptr<ReviewWindow>> loaded;
    // Run as each load starts.
    std::function<void()> beforeLoad;
    int loads = 0;
    int listRefreshes = 0;
    AppReviewHooks reviewHooks;
    // How the reviews' operations run.
    ReviewRunner runner = ReviewQueueEngine::sessionRunner();
    AppHooks hooks = AppHooks::absent();
    std::shared_ptr<AppReviews> reviews;

    ReviewsRig() { make(); }
    // Closes the reviews that are not closing yet, then waits for the closes and for openings
    // still under way, because both use the rig's callbacks. Only then do the reviews and the
    // state go, and the final settle runs what their release left queued, while the executor still
    // exists.
    ~ReviewsRig() {
        for (const auto& [id, review] : state.reviewWindows) {
            if (!review->closeTask()) review->closer().beginClosing();
        }
        window.pumpUntil([this] { return state.reviewWindows.empty() && state.openingReviews.empty(); });
        reviews.reset();
        state = MeetingAppState{};
        window.settle();
    }
    // The callbacks made by parts() hold this rig's address, so a copy would have callbacks that
    // work on the first rig.
    ReviewsRig(const ReviewsRig&) = delete;
    ReviewsRig& operator=(const ReviewsRig&) = delete;

    // Installs the reviews anew on empty hooks. A test that changes reviewHooks calls this again,
    // since parts() copies them; the runner is read at each load instead, so the engine made for a
    // review has the one set at that time.
    void make() {
        hooks = AppHooks::absent();
        reviews = AppReviews::install(hooks, parts());
    }

    UserDefaults defaults() { return UserDefaults(window.defaultsFolder.path(), window.env); }

    AppReviewsParts parts() {
        return AppReviewsParts{
            .main = window.meeting.main,
            .timer = window.meeting.timer,
            .defaults = defaults(),
            .state = [this] { return &state; },
            .load = [this](const AppReviewRequest& request, std::shared_ptr<MaintenanceLauncher> maintenance) {
                // Counted as the load starts and before beforeLoad runs, so a load that fails
                // later is counted too, and beforeLoad sees the number of the load it belongs to.
                ++loads;
                if (beforeLoad) beforeLoad();
                return recorded(ReviewWindow::open(ReviewWindowOpening{
                                    .sessionID = request.sessionID,
                                    .session = request.directory,
                                    .maintenance = std::move(maintenance),
                                    .main = window.meeting.main,
                                    .engine = ReviewQueueEngine::make(runner),
                                    .timer = window.meeting.timer,
                                    .peopleFolder = people.path(),
                                    .window = window.services()}),
                                loaded);
            },
            .showMeetings = [](const std::string&) { return true; },
            .refreshList = [this] { ++listRefreshes; },
            .alert = [this](const std::string& message,
                            const std::string& informative) { alerts.emplace_back(message, informative); },
            .backgroundHold = [this](const std::string& id) -> std::optional<ReviewMaintenance::Hold> {
                // A meeting without an entry has no hold, which is told as nullopt. The map is
                // looked up at each call, so a test changes the answer just by changing the map.
                const auto found = jobHolds.find(id);
                if (found == jobHolds.end()) return std::nullopt;
                return found->second;
            },
            .readTitle = [env = std::cref(window.env)](const std::filesystem::path& session) {
                // The environment is held by reference, so the title is read with the rig's
                // environment and clock as they are at the call.
                return MeetingNaming::currentTitle(session, env.get().wallNow(), env.get());
            },
            .reviewHooks = reviewHooks,
            .uses = [this] { return &uses; },
            .relabellingSessionID = [this] { return relabelling; },
            .reviewOpened = [this](const std::string& id) { opened.push_back(id); },
            .replyToTerminate = [this](bool yes) { replies.push_back(yes); },
        };
    }

    // Passes the opened review on and notes it on the way. It is static and takes the task by
    // value, so the coroutine's frame owns what it awaits; the vector is a reference and has to
    // outlive the opening, which the rig's destructor waits for. If the opening throws, the
    // exception goes on to the caller and nothing is noted.
    static Task<std::shared_ptr<ReviewWindow>> recorded(Task<std::shared_ptr<ReviewWindow>> opening,
                                                        std::vector<std::weak_ptr<ReviewWindow>>& into) {
        std::shared_ptr<ReviewWindow> review = co_await std::move(opening);
        into.push_back(review);
        co_return review;
    }

    bool pumpUntil(const std::function<bool()>& condition) { return window.pumpUntil(condition); }
    // Whether no review of `id` is being loaded.
    bool settled(const std::string& id) const { return !state.openingReviews.contains(id); }
    // Opens the meeting's review and waits until its opening ended; the
    // review shown, or null.
    std::shared_ptr<ReviewWindow> open(const AppReviewRequest& request) {
        // The result is null when the load failed, when the opening was turned down, and when the
        // review was closed before it was shown. Callers that need a review assert on it.
        reviews->openReview(request);
        pumpUntil([&] { return settled(request.sessionID); });
        const auto found = state.reviewWindows.find(request.sessionID);
        return found == state.reviewWindows.end() ? nullptr : found->second;
    }
    // The review closes as its own window would; waits until it is gone.
    bool close(const std::string& id) {
        // False when no review of the meeting is open, or when it is still registered after the
        // wait. The review leaves the map as its close ends, so the map is what is watched.
        const auto found = state.reviewWindows.find(id);
        if (found == state.reviewWindows.end()) return false;
        found->second->closer().beginClosing();
        return pumpUntil([&] { return !state.reviewWindows.contains(id); });
    }
    bool readOnlyWith(const ReviewWindow& review, const std::string& banner) {
        // The reason has to contain the banner, not equal it, so text around the banner does not
        // matter. With no reason given the wait goes on, and it ends false if none comes.
        return pumpUntil([&] {
            const std::optional<std::string> reason = review.review()->editability().pauseReason();
            return reason && reason->find(banner) != std::string::npos;
        });
    }
    bool editableAgain(const ReviewWindow& review) {
        // Both are asked for, since a review without a pause reason need not be editable yet, for
        // example while it rereads its session.
        return pumpUntil([&] {
            return !review.review()->editability().pauseReason() && review.review()->editability().isEditable();
        });
    }
};

TEST(AppReviewsOpening, OneReviewPerMeetingLoadedOnceAndBroughtForwardWhileOpen) {
    ReviewsRig rig;
    const Meeting meeting;
    // Twice quickly: one load.
    rig.reviews->openReview(meeting.request());
    // Nothing is pumped between the two requests, so the second one meets an opening that is still
    // registered and must join it without a load of its own.
    rig.reviews->openReview(meeting.request());
    // The set is checked before any pumping: a meeting counts as under review from the request on,
    // not from the time its window shows.
    EXPECT_EQ(rig.reviews->sessionsUnderReview(), std::set<std::string>{meeting.id()}) << "being opened";
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.settled(meeting.id()); }));
    ASSERT_TRUE(rig.state.reviewWindows.contains(meeting.id()));
    const std::shared_ptr<ReviewWindow> first = rig.state.reviewWindows.at(meeting.id());
    EXPECT_EQ(rig.loads, 1);
    EXPECT_TRUE(first->surface().window()->isVisible());
    EXPECT_EQ(rig.opened, std::vector<std::string>{meeting.id()});
    EXPECT_TRUE(rig.reviews->titleWatchRuns());

    // Again while open: the same review, no load.
    first->surface().window()->hide();
    rig.reviews->openReview(meeting.request());
    rig.window.settle();
    EXPECT_EQ(rig.loads, 1);
    EXPECT_EQ(rig.state.reviewWindows.at(meeting.id()), first);
    EXPECT_TRUE(first->surface().window()->isVisible()) << "brought forward";
    // The app is told of each showing, not of each load: the two quick requests gave one entry,
    // and bringing the review forward gave the second, with loads still at 1.
    EXPECT_EQ(rig.opened.size(), 2U);
    EXPECT_EQ(rig.reviews->sessionsUnderReview(), std::set<std::string>{meeting.id()});
}

TEST(AppReviewsOpening, AMeetingWhoseFinalTranscriptOrSummaryIsBeingMadeLoadsNoReview) {
    struct Case {
        const char* name;
        bool finalTranscript;
        bool summary;
        // The waits asked, in order.
        std::vector<std::string> asked;
        bool loads;
    };
    // In the first case both waits would say yes, but the first yes ends the questions, so only
    // "final transcript" is noted. In the second the transcript says no and the summary is asked
    // as well. In the third both say no, and the load goes ahead.
    const std::vector<Case> cases{
        {"a final transcript (asked first)", true, true, {"final transcript"}, false},
        {"a summary", false, true, {"final transcript", "summary"}, false},
        {"neither", false, false, {"final transcript", "summary"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReviewsRig rig;
        const Meeting meeting;
        std::vector<std::string> asked;
        // Starts from the rig's own parts and adds the two questions, which the rig leaves unset.
        // The reviews made by the rig's constructor are then replaced by ones installed with these
        // parts, on emptied hooks.
        AppReviewsParts parts = rig.parts();
        parts.waitsForDeepTranscription = [&](const AppReviewRequest& request) {
            asked.push_back("final transcript");
            EXPECT_EQ(request, meeting.request());
            return c.finalTranscript;
        };
        parts.waitsForSummary = [&](const AppReviewRequest& request) {
            asked.push_back("summary");
            EXPECT_EQ(request, meeting.request());
            return c.summary;
        };
        rig.hooks = AppHooks::absent();
        rig.reviews = AppReviews::install(rig.hooks, std::move(parts));
        const std::shared_ptr<ReviewWindow> review = rig.open(meeting.request());
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(rig.loads, c.loads ? 1 : 0);
        EXPECT_EQ(review != nullptr, c.loads);
        // A meeting that was turned down must not stay registered as under review, and the check
        // on the alerts below shows that it is turned down without a message.
        EXPECT_EQ(rig.reviews->sessionsUnderReview().empty(), !c.loads);
        EXPECT_TRUE(rig.alerts.empty());
    }
}

TEST(AppReviewsOpening, WhileTheLastReviewIsClosingTheCloseEndsBeforeAFreshReviewLoads) {
    ReviewsRig rig;
    const Meeting meeting;
    const std::shared_ptr<ReviewWindow> first = rig.open(meeting.request());
    ASSERT_TRUE(first);
    // Empty until a load runs after this point, so the comparison below fails both when no second
    // load happened and when it happened while the old review was still registered.
    std::optional<bool> closedAtLoad;
    rig.beforeLoad = [&] { closedAtLoad = !rig.state.reviewWindows.contains(meeting.id()); };

    // The close is begun but not pumped, so the request that follows finds a review that is still
    // in the map and already on its way out. Bringing that one forward would leave the user with a
    // window that then disappears.
    first->closer().beginClosing();
    rig.reviews->openReview(meeting.request());
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.settled(meeting.id()) && rig.loads == 2; }));
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.state.reviewWindows.contains(meeting.id()); }));

    EXPECT_EQ(closedAtLoad, std::optional<bool>(true)) << "the old review closed before the new one loaded";
    const std::shared_ptr<ReviewWindow> second = rig.state.reviewWindows.at(meeting.id());
    // The test still holds the first review, so its address cannot have been used again for the
    // second, and different pointers mean different reviews.
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->closeTask());
    EXPECT_TRUE(second->surface().window()->isVisible());
}

TEST(AppReviewsOpening, AnUnreviewableMeetingIsAlertedWithItsOwnSentenceAndLeavesNothingRegistered) {
    ReviewsRig rig;
    const Meeting unlabelled(false);
    // A 70-character name with a line break: one line, 59 characters and "…".
    const std::string name = std::string(30, 'a') + "\n" + std::string(39, 'b');
    // Confirms the sum behind the next line: 30 + 1 + 39 = 70. In the shown name the line break
    // becomes a space, so 30 + 1 + 28 = 59 characters stay, the last 11 are dropped, and the
    // ellipsis brings the length to 60.
    ASSERT_EQ(name.size(), 70U);
    const std::string shown = std::string(30, 'a') + " " + std::string(28, 'b') + "\u2026";

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(rig.open(unlabelled.request(name)), nullptr);
        // A failed opening is not remembered: the second attempt loads again and alerts again, so
        // both counts follow the attempt's number.
        EXPECT_EQ(rig.loads, attempt) << "each open tries again";
        ASSERT_EQ(rig.alerts.size(), static_cast<std::size_t>(attempt));
        EXPECT_EQ(rig.alerts.back().first, "Murmel could not open the review of \u201c" + shown + "\u201d.");
        EXPECT_EQ(rig.alerts.back().second, std::string(ReviewSession::notLabelled));
        EXPECT_TRUE(rig.state.reviewWindows.empty());
        EXPECT_TRUE(rig.state.openingReviews.empty());
        EXPECT_TRUE(rig.reviews->sessionsUnderReview().empty());
        EXPECT_TRUE(rig.opened.empty());
    }
}

TEST(AppReviewsHolds, EachReadOnlyHoldShowsItsBannerThenTheReviewRereadsAndIsEditableAgain) {
    // Labelling asked for by the user and automatic relabelling share one banner, though they
    // reach the reviews by different ways, which is why the loop below has two branches.
    const struct {
        Command command;
        const char* banner;
    } cases[] = {
        {Command::recover, "Murmel is recovering this meeting."},
        {Command::labelSpeakers, "Murmel is labelling this meeting's speakers."},
        {Command::deleteAudio, "Murmel is deleting this meeting's audio."},
        {Command::automaticRelabel, "Murmel is labelling this meeting's speakers."},
        {Command::echoAnalysis, "Murmel is removing the call's echo from this meeting."},
    };
    ReviewsRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        const Meeting meeting;
        const std::shared_ptr<ReviewWindow> review = rig.open(meeting.request());
        ASSERT_TRUE(review);
        ASSERT_TRUE(rig.editableAgain(*review));
        // Taken while the review is editable, so that a later and higher count shows that the
        // playback was loaded again after the hold and not just when the review opened.
        const std::int64_t loadsBefore = review->playbackLoads();

        std::optional<ReviewMaintenance::Hold> hold;
        // Automatic relabelling is known from relabelling and announced by
        // automaticRelabelChanged, and the hold is kept in the state. The other commands take
        // their hold from jobHolds and announce it through reviewsLetGo, a task that has to be
        // launched and that runs in the pumping below.
        if (c.command == Command::automaticRelabel) {
            // The controller's automatic relabelling of this meeting.
            rig.relabelling = meeting.id();
            rig.reviews->automaticRelabelChanged(meeting.id(), true);
        } else {
            hold = ReviewMaintenance::Hold(c.command);
            // Registered before the reviews are asked to let go, so a lookup made while they do so
            // already finds the hold.
            rig.jobHolds.insert_or_assign(meeting.id(), *hold);
            launch(rig.window.meeting.main, rig.reviews->reviewsLetGo(meeting.id(), *hold));
        }
        EXPECT_TRUE(rig.readOnlyWith(*review, c.banner));
        EXPECT_FALSE(review->review()->editability().isEditable());

        // The hold is taken away before its end is announced, in both branches. In the other order
        // a review that asks again on hearing of the end would still find the meeting held.
        if (hold) {
            rig.jobHolds.erase(meeting.id());
            rig.reviews->maintenanceFinished(meeting.id(), hold);
        } else {
            rig.relabelling.reset();
            rig.reviews->automaticRelabelChanged(meeting.id(), false);
        }
        EXPECT_TRUE(rig.editableAgain(*review));
        EXPECT_TRUE(rig.pumpUntil([&] { return review->playbackLoads() > loadsBefore; })) << "playback reloaded";
        // Each case records a new meeting, so the count starts at zero every time and one ended
        // hold makes it exactly 1.
        EXPECT_EQ(rig.state.maintenanceEnded[meeting.id()], 1);
        EXPECT_FALSE(review->closeTask());
        EXPECT_TRUE(rig.state.automaticHolds.empty());
    }
}

TEST(AppReviewsHolds, AReviewThatLoadsDuringAHoldTakesItAndADeletionClosesItUnseen) {
    ReviewsRig rig;
    // The audio clean-up runs as the review opens: read-only, then back.
    const Meeting cleaned;
    const ReviewMaintenance::Hold audio(Command::deleteAudio);
    rig.jobHolds.insert_or_assign(cleaned.id(), audio);
    // No reviewsLetGo is called here: the hold was there before the request, so the opening itself
    // has to look for it. The review is still shown, but read-only.
    const std::shared_ptr<ReviewWindow> review = rig.open(cleaned.request());
    ASSERT_TRUE(review);
    EXPECT_TRUE(rig.readOnlyWith(*review, "Murmel is deleting this meeting's audio."));
    rig.jobHolds.erase(cleaned.id());
    rig.reviews->maintenanceFinished(cleaned.id(), audio);
    EXPECT_TRUE(rig.editableAgain(*review));

    // The meeting is being deleted as the review loads: never shown.
    const Meeting deleted;
    rig.jobHolds.insert_or_assign(deleted.id(), ReviewMaintenance::Hold(Command::deleteMeeting));
    // The load does take place, as the count of 2 shows, yet the caller gets no review: a hold for
    // deleting the meeting closes what was loaded, where the audio hold only paused it.
    EXPECT_EQ(rig.open(deleted.request()), nullptr);
    EXPECT_EQ(rig.loads, 2);
    ASSERT_EQ(rig.loaded.size(), 2U);
    // The loaded review may be freed already or still be alive with its close finished, and either
    // will do. This is why the rig keeps weak references.
    ASSERT_TRUE(rig.pumpUntil([&] {
        const std::shared_ptr<ReviewWindow> gone = rig.loaded.back().lock();
        return !gone || (gone->closeTask() && gone->closeTask()->isFinished());
    }));
    if (const std::shared_ptr<ReviewWindow> gone = rig.loaded.back().lock()) {
        EXPECT_FALSE(gone->surface().ownedWindow().isVisible());
    }
    EXPECT_FALSE(rig.state.reviewWindows.contains(deleted.id()));
    // The app was told of the first meeting only, so the review closed by the deletion was never
    // announced as opened.
    EXPECT_EQ(rig.opened, std::vector<std::string>{cleaned.id()});
}

TEST(AppReviewsHolds, AnAutomaticRelabelWithNoOpenReviewOnlyCountsItsEnd) {
    ReviewsRig rig;
    const std::string id = "NOT-OPEN";
    // Set before the change is announced, as the hold counts only while this id is the one being
    // relabelled; the end of the test shows the other case.
    rig.relabelling = id;
    rig.reviews->automaticRelabelChanged(id, true);
    ASSERT_TRUE(rig.state.automaticHolds.contains(id));
    // No review is open and jobHolds is empty, so the answer can come only from the state's
    // automatic holds.
    EXPECT_EQ(rig.reviews->runningMaintenance(id), rig.state.automaticHolds.at(id));
    rig.window.settle();
    rig.relabelling.reset();
    rig.reviews->automaticRelabelChanged(id, false);
    rig.window.settle();

    // Counted even though no review was there to hear of it. The list is refreshed once over the
    // whole of start and end.
    EXPECT_EQ(rig.state.maintenanceEnded[id], 1);
    EXPECT_TRUE(rig.state.automaticHolds.empty());
    EXPECT_TRUE(rig.state.reviewWindows.empty());
    EXPECT_EQ(rig.loads, 0);
    EXPECT_EQ(rig.listRefreshes, 1);
    // A hold whose relabelling works on another meeting is no hold.
    rig.state.automaticHolds.insert_or_assign(id, ReviewMaintenance::Hold(Command::automaticRelabel));
    rig.relabelling = "ANOTHER";
    EXPECT_EQ(rig.reviews->runningMaintenance(id), std::nullopt);
}

TEST(AppReviewsExports, TranscriptFilesNotRewrittenAtCloseAreMarkedAlertedAndRewrittenByTheNextReview) {
    ReviewsRig rig;
    const Meeting meeting;
    // A second view of the same defaults as the reviews use, so the test sees the marks they set
    // and clear, and a mark made here is there for the review to find.
    const PendingExports pending{rig.defaults()};
    const std::filesystem::path exports = meeting.session.session() / "exports";
    std::filesystem::remove_all(exports);
    // An earlier review left them owed, and now they cannot be written.
    pending.mark(meeting.id());
    // A plain file with the folder's name stops the folder from being made, so rewriting the
    // exports fails at the close. The stream is a temporary and closes at the end of this
    // statement.
    std::ofstream(exports) << "in the way";

    ASSERT_TRUE(rig.open(meeting.request()));
    ASSERT_TRUE(rig.close(meeting.id()));
    // Waited for separately, since the alert may come after the review has left the map.
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.alerts.empty(); }));
    EXPECT_EQ(rig.alerts.front().first, "Murmel could not update the transcript files of \u201cStandup\u201d.");
    // Only the fixed text and the blank line are compared. What follows is the cause of the
    // failure, whose wording is not part of the check.
    EXPECT_TRUE(rig.alerts.front().second.starts_with(std::string(AppReviews::exportsNotRewrittenText) + "\n\n"))
        << rig.alerts.front().second;
    EXPECT_TRUE(pending.contains(meeting.id()));
    EXPECT_GE(rig.listRefreshes, 1);

    // While quitting: marked, not alerted.
    ASSERT_TRUE(rig.open(meeting.request()));
    // Set after the review has opened, so the close alone is affected. The failure is the same as
    // before, so the alert count staying at 1 shows that quitting silences the message while the
    // mark is kept.
    rig.state.quitting = true;
    ASSERT_TRUE(rig.close(meeting.id()));
    rig.window.settle();
    EXPECT_EQ(rig.alerts.size(), 1U);
    EXPECT_TRUE(pending.contains(meeting.id()));
    rig.state.quitting = false;

    // The next review rewrites them, and its clean close clears the mark.
    std::filesystem::remove(exports);
    // The mark is still set, so opening and closing is enough to have the files rewritten, without
    // an edit by the user. The obstacle was removed first, and now transcript.md can be written
    // and the mark is cleared.
    ASSERT_TRUE(rig.open(meeting.request()));
    ASSERT_TRUE(rig.close(meeting.id()));
    rig.window.settle();
    EXPECT_FALSE(pending.contains(meeting.id()));
    EXPECT_TRUE(std::filesystem::is_regular_file(exports / "transcript.md"));
    EXPECT_EQ(rig.alerts.size(), 1U);
}

TEST(AppReviewsExports, AMeetingDeletionClosesItsReviewWithoutTheTranscriptFilesAlert) {
    ReviewsRig rig;
    // The links object has to exist before setUpMeetings(), which fills in its callbacks. The
    // command parts below call through it.
    rig.state.reviewLinks = std::make_shared<MeetingReviewLinks>();
    rig.hooks.setUpMeetings();
    // The user's deletion through the meeting commands, held at its start
    // until the test lets it run.
    std::function<void()> letRun;
    rig.state.meetingCommands = MeetingCommands::make(MeetingCommandParts{
        .main = rig.window.meeting.main,
        .uses = [&rig] { return &rig.uses; },
        .toolAvailable = [] { return true; },
        .commands = [] { return std::shared_ptr<CommandRunner>(); },
        .labellingCommandEnded = {},
        .reviewsLetGo =
            [&](const std::string& id, const ReviewMaintenance::Hold& hold, std::function<void()> done) {
                // The reviews are really asked to let go, but the command's own continuation is
                // only stored. The deletion thus stops between the reviews closing and its work,
                // and letRun being set tells that the reviews have answered.
                rig.state.reviewLinks->reviewsLetGo(id, hold, [&letRun, done] { letRun = done; });
            },
        .reviewsTakeBack = [&rig](const std::string& id, const ReviewMaintenance::Hold& hold) {
            rig.state.reviewLinks->reviewsTakeBack(id, hold);
        },
        .refreshList = {},
        .rebuildMenu = {},
        .defaults = rig.defaults(),
        .forgetVoiceSamples = {},
        .prompts = {},
    });
    const Meeting meeting;
    const std::filesystem::path exports = meeting.session.session() / "exports";
    std::filesystem::remove_all(exports);
    // The same owed and unwritable exports as in the test before, which would give an alert at an
    // ordinary close. Here the close comes from the deletion, so the missing alert is due to that.
    PendingExports{rig.defaults()}.mark(meeting.id());
    std::ofstream(exports) << "in the way";
    ASSERT_TRUE(rig.open(meeting.request()));

    SessionSummary summary;
    summary.id = meeting.id();
    summary.directory = meeting.session.session();
    summary.name = "Standup";
    // The outer optional tells whether the completion ran and the inner one holds its failure.
    // Assigning an empty failure still fills the outer one, so the wait below ends on success as
    // well as on failure.
    std::optional<std::optional<std::string>> ended;
    rig.state.meetingCommands->startMeetingCommand(MeetingCommands::Start{
        .action = MeetingsPaneAction::deleteMeeting,
        .session = summary,
        .arguments = {},
        .doing = "Deleting…",
        .completion = [&](const std::optional<std::string>& failure) { ended = failure; },
    });
    // Checked without pumping: the meeting is held for deletion from the moment the command
    // starts, before its review has closed.
    ASSERT_EQ(rig.reviews->runningMaintenance(meeting.id())->command(), Command::deleteMeeting);
    ASSERT_TRUE(rig.pumpUntil([&] { return static_cast<bool>(letRun); })) << "the review let go first";
    EXPECT_FALSE(rig.state.reviewWindows.contains(meeting.id())) << "closed";
    rig.window.settle();
    EXPECT_TRUE(rig.alerts.empty());
    // The close does not clear the mark, since the files were not rewritten.
    EXPECT_TRUE(PendingExports{rig.defaults()}.contains(meeting.id()));

    letRun();
    ASSERT_TRUE(rig.pumpUntil([&] { return ended.has_value(); }));
    EXPECT_EQ(rig.reviews->runningMaintenance(meeting.id()), std::nullopt);
    EXPECT_EQ(rig.state.maintenanceEnded[meeting.id()], 1) << "the command's end was counted";
}

TEST(AppReviewsTitles, ARenameByTheToolReachesTheOpenReviewAndTheWatchEndsWithTheLastReview) {
    ReviewsRig rig;
    const Meeting meeting;
    const std::shared_ptr<ReviewWindow> review = rig.open(meeting.request());
    ASSERT_TRUE(review);
    ASSERT_EQ(review->meetingTitle(), "Standup");

    // `murmel session rename`, as another process would run it.
    SessionRenameCommand::Outcome outcome;
    // The rename works on the session's files from another thread and knows nothing of the rig.
    // Joining before the outcome is read keeps the two threads from touching it at once.
    std::thread tool([&] {
        outcome = SessionRenameCommand::run(SessionRenameCommand::Request(
            meeting.session.session(), "Budget sync", {}, SpeakerProfileStore(rig.people.path(), testsupport::testEnv()),
            testsupport::testEnv()));
    });
    tool.join();
    ASSERT_EQ(outcome.status, SessionRenameCommand::Status::renamed) << outcome.message;

    // The wait runs on real time, up to six seconds, and drives the rig and Qt's events itself,
    // because nothing tells the review directly: the watch has to notice the new title on disk.
    EXPECT_TRUE(testsupport::waitUntil(std::chrono::seconds(6), [&] {
        rig.window.settle();
        QCoreApplication::processEvents();
        return review->meetingTitle() == "Budget sync";
    }));
    EXPECT_EQ(review->surface().window()->windowTitle().toStdString(), "Budget sync \u2014 Review");

    // This was the only open review, so the watch has nothing left to look at and must stop,
    // perhaps a little after the review has left the map.
    ASSERT_TRUE(rig.close(meeting.id()));
    EXPECT_TRUE(rig.pumpUntil([&] { return !rig.reviews->titleWatchRuns(); }));
}

TEST(AppReviewsHooks, EachReviewReachesTheAppWhileItLivesAndHearsNothingOnceItIsGone) {
    ReviewsRig rig;
    rig.reviewHooks.wordListHeardAs = [](const std::string& term) -> std::optional<std::vector<std::string>> {
        return std::vector<std::string>{"heard " + term};
    };
    rig.reviewHooks.addWordListTerm = [](const std::string& term, const std::optional<std::string>&) {
        return "Added \u201c" + term + "\u201d to the word list.";
    };
    // The hooks set above were copied at neither install nor load yet, so the reviews are
    // installed again before the first one opens.
    rig.make();
    const Meeting meeting;
    const std::shared_ptr<ReviewWindow> review = rig.open(meeting.request());
    ASSERT_TRUE(review);
    ASSERT_TRUE(review->wordListHeardAs && review->addWordListTerm && review->onRelabel && review->onClose);
    EXPECT_EQ(review->wordListHeardAs("Kubernetes"), std::optional(std::vector<std::string>{"heard Kubernetes"}));
    EXPECT_EQ(review->addWordListTerm("Kubernetes", std::nullopt), "Added \u201cKubernetes\u201d to the word list.");

    // The review's own relabelling marks the meeting in use, and its end
    // clears only that mark.
    review->onRelabel(true);
    EXPECT_EQ(rig.uses.use(meeting.id()), std::optional<std::string>(AppReviews::reviewingDoing));
    review->onRelabel(false);
    EXPECT_EQ(rig.uses.use(meeting.id()), std::nullopt);
    // Now another use holds the meeting first. The review's relabelling must neither replace it
    // nor remove it, so after a start and an end the registry still gives the text set here.
    rig.uses.beginUsing(meeting.id(), "Deleting the audio\u2026");
    review->onRelabel(true);
    review->onRelabel(false);
    EXPECT_EQ(rig.uses.use(meeting.id()), std::optional<std::string>("Deleting the audio\u2026"));
    rig.uses.endUsing(meeting.id());

    // The app gone (with the hooks that own its reviews' side): nothing, or
    // the word list's absence.
    rig.reviews.reset();
    rig.hooks = AppHooks::absent();
    EXPECT_EQ(review->wordListHeardAs("Kubernetes"), std::nullopt);
    EXPECT_EQ(review->addWordListTerm("Kubernetes", std::nullopt), "The word list is not available.");
    // With the app gone the call must do nothing, so the registry stays empty and no use is left
    // that nobody would end.
    review->onRelabel(true);
    EXPECT_EQ(rig.uses.use(meeting.id()), std::nullopt);
    review->closer().beginClosing();
    EXPECT_TRUE(rig.pumpUntil([&] { return review->closeTask() && review->closeTask()->isFinished(); }));
    // No one is left to take the closed review out of the map. Without this the rig's destructor
    // would wait for the map to empty until its wait ran out.
    rig.state.reviewWindows.clear();
}

TEST(AppReviewsQuit, TheQuitClosesTheOpenReviewsFirstAndTheLinksReachTheReviews) {
    ReviewsRig rig;
    EXPECT_EQ(rig.hooks.meetingShouldTerminate(), TerminateReply::now) << "no review open";

    // The controller's and the commands' links, filled as the meetings are set up.
    rig.state.reviewLinks = std::make_shared<MeetingReviewLinks>();
    rig.hooks.setUpMeetings();
    const MeetingReviewLinks& links = *rig.state.reviewLinks;
    // Checked together before use, since calling an empty std::function throws and would hide
    // which step went wrong.
    ASSERT_TRUE(links.sessionsUnderReview && links.onAutoRelabel && links.reviewsLetGo && links.reviewsTakeBack);
    const Meeting meeting;
    const std::shared_ptr<ReviewWindow> review = rig.open(meeting.request());
    ASSERT_TRUE(review);
    EXPECT_EQ(links.sessionsUnderReview(), std::set<std::string>{meeting.id()});
    const ReviewMaintenance::Hold hold(Command::labelSpeakers);
    rig.jobHolds.insert_or_assign(meeting.id(), hold);
    bool letGo = false;
    // The callback comes once the open review has let go of the session, which is what a command
    // waits for before it changes files. It needs pumping, so letGo is still false when this call
    // returns.
    links.reviewsLetGo(meeting.id(), hold, [&] { letGo = true; });
    EXPECT_TRUE(rig.pumpUntil([&] { return letGo; }));
    EXPECT_TRUE(rig.readOnlyWith(*review, "Murmel is labelling this meeting's speakers."));
    rig.jobHolds.erase(meeting.id());
    links.reviewsTakeBack(meeting.id(), hold);
    EXPECT_TRUE(rig.editableAgain(*review));

    // A review is open, so the answer is put off, where the same hook answered "now" at the top of
    // the test. The real answer arrives later through replyToTerminate.
    EXPECT_EQ(rig.hooks.meetingShouldTerminate(), TerminateReply::later);
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.replies.empty(); }));
    EXPECT_EQ(rig.replies, std::vector<bool>{true});
    EXPECT_TRUE(rig.state.quitting);
    EXPECT_TRUE(review->closeTask() && review->closeTask()->isFinished()) << "closed before the answer";
    EXPECT_TRUE(rig.state.reviewWindows.empty());
}

TEST(AppReviewsQuit, TwoOpenReviewsCloseBeforeTheOneReplyAndNothingIsLoggedAsLost) {
    ReviewsRig rig;
    const Meeting first;
    const Meeting second;
    const std::shared_ptr<ReviewWindow> one = rig.open(first.request("Standup"));
    const std::shared_ptr<ReviewWindow> two = rig.open(second.request("Retro"));
    ASSERT_TRUE(one && two);
    ASSERT_EQ(rig.state.reviewWindows.size(), 2U);
    // Starts after both reviews have opened, so it holds just the lines logged from the quit on.
    const LogCapture log;
    EXPECT_EQ(rig.hooks.meetingShouldTerminate(), TerminateReply::later);
    EXPECT_TRUE(rig.replies.empty()) << "no reply before the reviews have closed";
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.replies.empty(); }));
    // A further round after the first reply, so that a second one, say one for each review, would
    // have arrived before the count is compared.
    rig.window.settle();
    EXPECT_EQ(rig.replies, std::vector<bool>{true}) << "exactly one reply";
    EXPECT_TRUE(one->closeTask() && one->closeTask()->isFinished());
    EXPECT_TRUE(two->closeTask() && two->closeTask()->isFinished());
    for (const std::string& line : log.messages("meeting")) {
        // rfind with position 0 matches only at the start of the line, so npos means that the line
        // does not begin with "Quitting", the word that opens the warning about unfinished saves.
        EXPECT_EQ(line.rfind("Quitting", 0), std::string::npos) << line;
    }
}

TEST(AppReviewsQuit, ReviewsThatDoNotFinishSavingInTenSecondsDoNotHoldTheQuitAndWhatMayBeLostIsLogged) {
    ReviewsRig rig;
    // The exports each review rewrites as it closes wait, while the gate is
    // shut, until it opens.
    struct Gate {
        bool shut = false;
        std::vector<Resolver<void>> waiting;
    };
    // Shared between the test and the runner, which is copied into the review engines, so that
    // they all look at the same gate.
    const auto gate = std::make_shared<Gate>();
    // This lambda is a coroutine, so base and gate are read from the stored runner and not from
    // the frame. The runner has to outlive the operations it runs.
    rig.runner = [base = ReviewQueueEngine::sessionRunner(), gate](
                     std::shared_ptr<ReviewSession> session, std::shared_ptr<ReviewOperation> operation) -> Task<void> {
        if (gate->shut && std::holds_alternative<ReviewOperation::Exports>(operation->kind)) {
            auto made = makePending<void>();
            // The resolver is stored before the coroutine suspends, so the test finds it in
            // waiting. Once resolved, the operation goes on to the real runner below and the
            // export is made late, not skipped.
            gate->waiting.push_back(std::move(made.first));
            co_await std::move(made.second);
        }
        co_await base(std::move(session), std::move(operation));
    };
    rig.make();
    const Meeting first;
    const Meeting second;
    const std::shared_ptr<ReviewWindow> one = rig.open(first.request("Standup"));
    const std::shared_ptr<ReviewWindow> two = rig.open(second.request("Retro"));
    ASSERT_TRUE(one && two);
    // Shut only after both reviews have opened, so that exports made while opening pass and those
    // of the close are the ones that wait.
    gate->shut = true;
    const LogCapture log;
    EXPECT_EQ(rig.hooks.meetingShouldTerminate(), TerminateReply::later);
    rig.window.settle();
    // The limit is ten seconds on the manual timer: after 9 there is no reply, and 1 more makes 10
    // and lets the quit go on. The settle before it lets the closes begin and the limit's timer be
    // set.
    rig.window.meeting.timer->advance(std::chrono::seconds(9));
    rig.window.settle();
    EXPECT_TRUE(rig.replies.empty()) << "within the limit";
    rig.window.meeting.timer->advance(std::chrono::seconds(1));
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.replies.empty(); }));
    EXPECT_EQ(rig.replies, std::vector<bool>{true}) << "the quit goes on";
    EXPECT_TRUE(log.contains("Quitting before 2 review windows finished saving"));
    // The closes end once their saves can.
    EXPECT_EQ(gate->waiting.size(), 2U) << "both reviews were saving";
    // Opened before the waiting saves are resolved, so an export that comes up as they go on
    // passes straight through and is not held again.
    gate->shut = false;
    for (const Resolver<void>& waiting : gate->waiting) waiting.resolve();
    rig.window.settle();
    // The closes end after the quit was already answered, and that must not lead to a second
    // answer.
    EXPECT_EQ(rig.replies.size(), 1U) << "one reply";
}

TEST(AppReviewsWordList, ATermFromAReviewIsAddedWithItsHeardAsSpellingAndEachOutcomeSaysSo) {
    const testsupport::TemporaryFolder folder;
    const WordListStore store(folder.path() / WordListStore::fileName, testsupport::testEnv());
    const Date now = dateFromUnixSeconds(1'700'000'000);
    // The cases share one store and build on each other. The first adds the term; the second finds
    // it in spite of the lower case and names it as stored; the third repeats the first and is
    // told that both term and spelling are there. The fourth is blank once trimmed, and the fifth
    // is added with no spelling.
    const struct {
        const char* term;
        std::optional<std::string> heardAs;
        const char* said;
    } cases[] = {
        {"Kubernetes", "cube an eighties", "Added \u201cKubernetes\u201d to the word list, often heard as \u201ccube an eighties\u201d."},
        {"kubernetes", std::nullopt, "\u201cKubernetes\u201d is in the word list."},
        {"Kubernetes", "cube an eighties", "\u201cKubernetes\u201d is in the word list, often heard as \u201ccube an eighties\u201d."},
        {"   ", std::nullopt, "Nothing to add to the word list."},
        {"Grafana", std::nullopt, "Added \u201cGrafana\u201d to the word list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(AppReviewsLive::addTerm(store, c.term, c.heardAs, now), c.said);
    }
    // The spelling was given twice and is listed once. An empty list means that the term is there
    // without spellings, while nullopt means that the term is not in the list.
    EXPECT_EQ(AppReviewsLive::heardAs(store, "Kubernetes"), std::optional(std::vector<std::string>{"cube an eighties"}));
    EXPECT_EQ(AppReviewsLive::heardAs(store, "Grafana"), std::optional(std::vector<std::string>{}));
    EXPECT_EQ(AppReviewsLive::heardAs(store, "Prometheus"), std::nullopt);
    // One character over the limit of 100, the shortest term that is refused for its length.
    const std::string longTerm(101, 'x');
    EXPECT_EQ(AppReviewsLive::addTerm(store, longTerm, std::nullopt, now),
              "\u201c" + longTerm + "\u201d is longer than 100 characters, so it was not added.");

    // A list that cannot be saved says why.
    const WordListStore blocked(folder.path() / "missing" / "deeper" / WordListStore::fileName, testsupport::testEnv());
    // The store's path leads through "missing", which is now a file, so the folders above the list
    // cannot be made and saving fails. The reason after the colon depends on the system, so only
    // the start is compared.
    std::ofstream(folder.path() / "missing") << "a file, not a folder";
    EXPECT_TRUE(AppReviewsLive::addTerm(blocked, "Grafana", std::nullopt, now).starts_with("Could not save the word list: "));
}

TEST(AppReviewsCorrections, TheReviewsWriterChangesTheFileUnderItsLockAndPassesItsFailuresOn) {
    const testsupport::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "corrections.json";
    const ReviewCorrectionLearning::CorrectionsWriter writer = AppReviewsLive::correctionsWriter(file, testsupport::testEnv());
    // Each call reads the file, applies the change and saves it. The file does not exist at the
    // first call, and the second adds to what the first one saved, so both entries are there in
    // order.
    writer([](CorrectionList& list) { list.add(Correction{"cube an eighties", "Kubernetes"}); });
    writer([](CorrectionList& list) { list.add(Correction{"graph ana", "Grafana"}); });
    EXPECT_EQ(CorrectionsFile::load(file, testsupport::testEnv()).entries(),
              (std::vector<Correction>{{"cube an eighties", "Kubernetes"}, {"graph ana", "Grafana"}}));

    // A change that throws, and a file that cannot be read, are the caller's
    // to hear; the file stays as it was.
    EXPECT_THROW(writer([](CorrectionList&) { throw std::runtime_error("refused"); }), std::runtime_error);
    // The exception came before anything was saved, so the two entries from before are still
    // there.
    EXPECT_EQ(CorrectionsFile::load(file, testsupport::testEnv()).entries().size(), 2U);
    std::ofstream(file, std::ios::trunc) << "not json";
    // The writer has to fail rather than take unreadable content for an empty list, as saving over
    // it would lose whatever the file held. Reading the raw bytes below shows that they were not
    // replaced.
    EXPECT_ANY_THROW(writer([](CorrectionList& list) { list.add(Correction{"a", "b"}); }));
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not json");
}

}  // namespace AppReviewsTests
}  // namespace auren
