/*
 * Builds the AppReviewsParts that tie the reviews to the running app, its Meetings pane and the
 * files in its support folder. The closures that need the app share one cell with a weak pointer
 * to it and lock that at each call, so they do not keep the app alive and see whatever the cell
 * holds at that time. The word list and corrections helpers below know nothing of the app: they
 * work on a store or a file and report through return values or exceptions, and liveReviewHooks
 * wraps them with the checks and reloads the app needs.
 */
#include "AurenApp/Review/OpenReviews/AppReviewsLive.hpp"

#include <exception>
#include <utility>
#include <variant>

#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsSection.hpp"
#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"
#include "AurenApp/Review/AudioSinkPlaybackEngine.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "AurenCore/Vocabulary/WordListSource.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"

namespace auren::AppReviewsLive {

namespace {

using AppCell = std::shared_ptr<std::weak_ptr<AurenAppDelegate>>;

// The Meetings pane when the main window has made it.
MeetingsPane* liveReviewsPane(AurenAppDelegate& app) {
    // Null covers three cases alike: no main window, no controller for the section yet, and a
    // controller that is not a MeetingsPane. Each caller chooses its own answer for null.
    MainWindowController* const window = app.mainWindow();
    return window ? dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings)) : nullptr;
}

// Asks about the lower-case form, so "Table" at the start of a sentence is looked up as "table".
// The lookup runs on the spelling queue and the caller blocks until it answers.
bool liveReviewsDictionaryWord(const std::string& word) {
    const std::string lowered = Unicode::lowercased(word);
    return SystemSpelling::queue().sync([lowered] { return SystemSpelling::knows(lowered, std::nullopt); });
}

// The corrections path and the word list store are copied into the closures, but the environment
// is captured by reference and must outlive the hooks.
AppReviewHooks liveReviewHooks(const AppCell& app, const AppParts& parts) {
    const std::filesystem::path corrections = parts.supportFolder / "corrections.json";
    const WordListStore words(parts.supportFolder / WordListStore::fileName, parts.env.get());
    return AppReviewHooks{
        .correctionsToLearn =
            [](const ReviewWordEdit& edit) {
                return TranscriptEditLearning::corrections(edit.heard, edit.meant, edit.before, edit.after,
                                                           edit.heardBefore, edit.heardAfter,
                                                           liveReviewsDictionaryWord);
            },
        .correctionsWriter =
            [app, corrections, &env = parts.env.get()]() -> ReviewCorrectionLearning::CorrectionsWriter {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                // Asked each time a writer is wanted, so a change of correctionsWritable takes
                // effect at the next request. The empty function returned here means no writer.
                if (!self || !self->correctionsWritable) return {};
                return correctionsWriter(corrections, env);
            },
        .correctionsWritten =
            [app] {
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) self->reloadCorrectionsIfChanged();
            },
        .wordListHeardAs = [words](const std::string& term) { return heardAs(words, term); },
        .addWordListTerm =
            [app, words, &env = parts.env.get()](const std::string& term, const std::optional<std::string>& heard) {
                // The term is written even when the app is gone; only the refresh of its own word
                // list is then left out.
                std::string notice = addTerm(words, term, heard, env.wallNow());
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) self->refreshWordList();
                return notice;
            },
    };
}

}  // namespace

// The returned writer keeps its own copy of the path but only a reference to the environment,
// which must outlive it. Nothing is caught here, unlike in addTerm, so an exception from the
// update reaches whoever calls the writer.
ReviewCorrectionLearning::CorrectionsWriter correctionsWriter(std::filesystem::path file, const SystemEnv& env) {
    return [file = std::move(file), &env](const std::function<void(CorrectionList&)>& change) {
        CorrectionsFile::update(file, [&change](CorrectionList& list) { change(list); }, env);
    };
}

std::optional<std::vector<std::string>> heardAs(const WordListStore& store, const std::string& term) {
    try {
        return store.load().heardAs(term);
    } catch (const std::exception&) {
        // A list that cannot be read gives the same answer as a term that is not in it, so callers
        // cannot tell the two apart.
        return std::nullopt;
    }
}

// Adds the term and its optional heard-as spelling, and turns the outcome, a failed save included,
// into one sentence for the user.
std::string addTerm(const WordListStore& store, const std::string& term, const std::optional<std::string>& heardAs,
                    Date now) {
    struct Change {
        WordList::AddOutcome added;
        std::optional<WordList::HeardAsChange> heard;
    };
    Change change;
    try {
        change = store
                     .update([&](WordList& list) {
                         // Both changes are made within one update, the term first because the
                         // spelling is attached to it. The spelling is also tried when the term
                         // was there before, so an existing term can gain a new one.
                         Change made{list.add(term, WordListSource::review, now), std::nullopt};
                         if (heardAs) made.heard = list.addHeardAs({*heardAs}, term);
                         return made;
                     })
                     .result;
    } catch (const std::exception&) {
        return "Could not save the word list: " + errorDescription(std::current_exception());
    }
    std::string suffix;
    // A spelling that was just added and one the term already had read the same in the notice. If
    // neither list has an entry, the suffix stays empty.
    if (change.heard && !change.heard->added.empty()) {
        suffix = ", often heard as \u201c" + change.heard->added.front() + "\u201d";
    } else if (change.heard && !change.heard->unchanged.empty()) {
        suffix = ", often heard as \u201c" + change.heard->unchanged.front() + "\u201d";
    }
    // Quotes the text the list stored, not the argument. Adding "Kestrel" heard as "kess trel"
    // reads: Added “Kestrel” to the word list, often heard as “kess trel”.
    if (const auto* added = std::get_if<WordList::Added>(&change.added)) {
        return "Added \u201c" + added->text + "\u201d to the word list" + suffix + ".";
    }
    // Quotes the entry the list already holds, which is the one the user will find there.
    if (const auto* duplicate = std::get_if<WordList::Duplicate>(&change.added)) {
        return "\u201c" + duplicate->existing + "\u201d is in the word list" + suffix + ".";
    }
    // This notice and the ones after it leave the suffix out, because no term went in for a
    // spelling to belong to.
    if (std::holds_alternative<WordList::TooLong>(change.added)) {
        return "\u201c" + term + "\u201d is longer than 100 characters, so it was not added.";
    }
    if (std::holds_alternative<WordList::Full>(change.added)) {
        return "The word list is full (1000 terms), so \u201c" + term + "\u201d was not added.";
    }
    return "Nothing to add to the word list.";
}

// The uses, relabellingSessionID and reviewOpened members are not set here, so the controller in
// the meeting state serves for them, as runningMaintenance does when it finds no
// relabellingSessionID.
AppReviewsParts parts(AppCell app, const AppParts& parts) {
    WorkerPool* const workers = parts.main->workers();
    // An executor without a worker pool gets the live timer. The same timer goes to the quit's
    // wait and to each loaded review, so both run on one clock.
    std::shared_ptr<TaskTimer> timer = workers != nullptr ? workers->timer() : TaskTimer::live();
    const std::reference_wrapper<const SystemEnv> env = parts.env;
    const std::filesystem::path people = parts.supportFolder / "Speakers";
    return AppReviewsParts{
        .main = parts.main,
        .timer = timer,
        .defaults = parts.defaults,
        .state = [app]() -> MeetingAppState* {
            // The pointer leads into the app, and the strong reference ends with this call.
            // Callers should ask again after a wait, as lettingGo does, and not keep it.
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            return self ? &self->meetings() : nullptr;
        },
        .load =
            [main = parts.main, timer, env, people, defaults = parts.defaults](
                const AppReviewRequest& request, std::shared_ptr<MaintenanceLauncher> maintenance) {
                // Works from captured services and does not lock the app cell. Each load makes a
                // queue engine of its own.
                return ReviewWindow::open(ReviewWindowOpening{
                    .sessionID = request.sessionID,
                    .session = request.directory,
                    .maintenance = std::move(maintenance),
                    .main = main,
                    .engine = ReviewQueueEngine::make(ReviewQueueEngine::sessionRunner()),
                    .timer = timer,
                    .peopleFolder = people,
                    .window = ReviewWindowServices{.env = env,
                                                   .defaults = defaults,
                                                   .makeEngine = AudioSinkPlaybackEngine::factory(env.get())},
                });
            },
        .showMeetings =
            [app](const std::string& sessionID) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                if (!self) return false;
                // Must come before the pane is looked up, since showing the window is what can
                // bring the pane into being; the result then tells whether there is one.
                MeetingsSection::showMeetingsWindow(self->mainWindowController(), sessionID,
                                                    [self] { self->updateSettings(); });
                return liveReviewsPane(*self) != nullptr;
            },
        .prepareNavigation =
            [app](const std::string& sessionID, std::function<void()> replay) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                MeetingsPane* const pane = self ? liveReviewsPane(*self) : nullptr;
                // Without a pane there is no navigation to hold back, so the answer is yes and
                // `replay` is not used.
                return pane == nullptr || pane->navigation().prepare(sessionID, replay);
            },
        .showLive =
            [app](const std::string& sessionID, const std::filesystem::path& directory) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                if (MeetingsPane* const pane = self ? liveReviewsPane(*self) : nullptr) {
                    pane->navigation().showLive(sessionID, directory);
                }
            },
        .embed =
            [app](const std::shared_ptr<ReviewWindow>& review) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                MeetingsPane* const pane = self ? liveReviewsPane(*self) : nullptr;
                // Here a missing pane means no: the review has nowhere to be embedded.
                return pane != nullptr && pane->navigation().installReview(review);
            },
        .refreshList =
            [app] {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                if (MeetingsPane* const pane = self ? liveReviewsPane(*self) : nullptr) pane->refresh();
            },
        // The app's application-modal box, its texts plain (a meeting's name
        // is never read as markup).
        .alert = MeetingCommandPrompts::live().alert,
        .readTitle = [env](const std::filesystem::path& session) {
            // The wall clock is read at each call, so a title that depends on the time is worked
            // out for the moment of asking.
            return MeetingNaming::currentTitle(session, env.get().wallNow(), env.get());
        },
        .reviewHooks = liveReviewHooks(app, parts),
        .setDockPresence =
            [app](bool visible, const std::string& reason) {
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) {
                    self->meetingStart().setDockPresence(visible, reason);
                }
            },
        .replyToTerminate =
            [app](bool shouldTerminate) {
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) self->replyToTerminate(shouldTerminate);
            },
    };
}

}  // namespace auren::AppReviewsLive
