/*
 * Wires the app in two phases. The first passes one set of hooks and the live parts through the
 * features' install calls, so a later side can use what an earlier one made. The second moves the
 * parts and hooks into a new delegate and binds the sides to it. Sides that need the delegate
 * sooner get a shared weak pointer, empty until the second phase fills it. Call the second phase
 * once, after the first, as it leaves the parts and hooks moved from.
 */
#include "AurenApp/Entry/LiveApp.hpp"

#include <optional>
#include <utility>

#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"
#include "AurenApp/Delegate/AppBulkMeetings.hpp"
#include "AurenApp/Delegate/AppCorrectionsSection.hpp"
#include "AurenApp/Delegate/AppNaturalVoices.hpp"
#include "AurenApp/Delegate/AppPeople.hpp"
#include "AurenApp/Delegate/AppPronunciations.hpp"
#include "AurenApp/Delegate/AppReadAloud.hpp"
#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/LiveDictationHooks.hpp"
#include "AurenApp/Delegate/MeetingQuit.hpp"
#include "AurenApp/History/AppDictationHistory.hpp"
#include "AurenAppModel/History/HistoryAppName.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenApp/Review/OpenReviews/AppReviewsLive.hpp"
#include "AurenApp/Tidy/AppTidy.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

LiveApp LiveApp::assemble(const SystemEnv& env, const std::shared_ptr<Executor>& main, const Environment& environment,
                          std::function<void()> exitLoop) {
    AppHooks hooks = AppHooks::absent();
    hooks.settings = SettingsHooks::live(env);
    LiveDictationHooks::install(hooks, env, main);
    LiveApp app{.hooks = {}, .parts = AppParts::live(env, main, environment, std::move(exitLoop))};
    AppParts& parts = app.parts;
    app.speakerModels = AppSpeakerModels::install(hooks, parts);
    app.people = AppPeople::install(hooks, parts, AppPeopleFolders::live(environment, parts.env.get()));
    AppNaturalVoicesParts naturalParts = AppNaturalVoices::live(parts, environment);
    // Taken out before `naturalParts` is moved away at the end, so that the reading side and the
    // natural voices side share one state of the installed packs.
    const std::shared_ptr<NaturalVoicesAppState> packs = naturalParts.state;
    app.reading = AppReading::install(
        hooks, AppReading::liveController(parts, environment, [packs] { return packs->installed(); }),
        AppReading::liveQuestion());
    app.readAloud = AppReadAloud::install(hooks, app.reading->readings(), AppReadAloud::live(parts, app.reading->readings()));
    app.reading->installSection(hooks, parts, environment, &packs->installedSignal());
    app.pronunciations = AppPronunciations::install(hooks, parts, app.reading);
    // Still empty here: what is built over it must expect no delegate until `makeDelegate` has
    // run.
    app.reviewsApp = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    AppReviewsParts reviewParts = AppReviewsLive::parts(app.reviewsApp, parts);
    app.backgroundJobs = AppBackgroundJobs::install(hooks, AppBackgroundJobParts::live(app.reviewsApp, parts));
    // The jobs see the review parts before these are moved into the reviews side; the link back
    // has to wait until that side exists.
    app.backgroundJobs->bindReviews(reviewParts);
    app.reviews = AppReviews::install(hooks, std::move(reviewParts));
    app.backgroundJobs->linkReviews(AppBackgroundJobReviews::of(app.reviews));
    // The meeting side's quit: a bulk deletion, a recording, then the
    // reviews closed.
    MeetingQuitParts quitParts = MeetingQuit::live(app.reviewsApp, parts);
    // The quit waits for, or ends, a deletion of several meetings.
    quitParts.bulk = AppBulkMeetings::quitBulk(quitParts.state, quitParts.main);
    // Held weakly so the quit hook does not keep the reviews side alive. Once that side is gone
    // there is nothing to close, and the quit goes ahead at once.
    quitParts.closeReviews = [weak = std::weak_ptr<AppReviews>(app.reviews)] {
        const std::shared_ptr<AppReviews> side = weak.lock();
        return side ? side->closeForQuit() : TerminateReply::now;
    };
    MeetingQuit::install(hooks, std::move(quitParts));
    app.bulkApp = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    app.bulkMeetings = AppBulkMeetings::make(AppBulkMeetings::live(app.bulkApp, parts.main, parts.defaults));
    app.tidy = AppTidy::install(hooks, parts);
    app.corrections = AppCorrectionsSection::install(hooks, parts);
    // The name sources are built once and kept in the closure. Set before `makeDelegate`, which
    // moves the parts away.
    parts.dictation.targets.applicationName = [names = HistoryAppName::Sources::live(environment)](int pid) {
        return HistoryAppName::historyAppName(std::nullopt, pid, names);
    };
    app.history = AppDictationHistory::install(hooks, parts, AppDictationHistory::liveQuestion());
    // Last: the Reading list and read-aloud start after its first scan.
    app.naturalVoices = AppNaturalVoices::install(hooks, std::move(naturalParts));
    // The hooks go into the result last, since the installs above write to the local ones.
    app.hooks = std::move(hooks);
    return app;
}

const std::shared_ptr<AurenAppDelegate>& LiveApp::makeDelegate() {
    // Both members are moved from after this line, so the sides are bound to the delegate and read
    // nothing more from `parts` or `hooks`.
    delegate = AurenAppDelegate::make(std::move(parts), std::move(hooks));
    readAloud->bind(delegate);
    naturalVoices->bind(delegate);
    naturalVoices->followActivation();
    speakerModels->bind(delegate);
    people->bind(delegate);
    tidy->bind(delegate);
    corrections->bind(delegate);
    pronunciations->bind(delegate);
    *reviewsApp = delegate;
    *bulkApp = delegate;
    bulkMeetings->bind(delegate->meetings());
    // There is no history side when the parts came without a history service.
    if (history) {
        history->bind(delegate);
        // History's Tidy Up… hands the dictation's text to the section.
        history->loadTidyText = [](QWidget* section, const std::string& text) {
            // A section that is not a Tidy pane is left alone.
            if (auto* const pane = dynamic_cast<TidyPane*>(section)) pane->load(text);
        };
        // History's Correct… opens the dictation in Learn Corrections.
        history->onCorrect = [weak = std::weak_ptr<AppCorrectionsSection>(corrections)](const DictationRecord& record) {
            if (const auto section = weak.lock()) section->correct(record);
        };
    }
    return delegate;
}

}  // namespace auren
