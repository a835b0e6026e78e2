#include "AurenApp/Entry/AurenAppMain.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>

#include "AurenApp/Delegate/AppBulkMeetings.hpp"
#include "AurenApp/Delegate/AppCorrectionsSection.hpp"
#include "AurenApp/Delegate/AppNaturalVoices.hpp"
#include "AurenApp/Delegate/AppPeople.hpp"
#include "AurenApp/Delegate/AppReadAloud.hpp"
#include "AurenApp/Delegate/AppPronunciations.hpp"
#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/LiveDictationHooks.hpp"
#include "AurenApp/Delegate/MeetingQuit.hpp"
#include "AurenApp/Entry/AppIdentity.hpp"
#include "AurenApp/Entry/CheckDocument.hpp"
#include "AurenApp/Entry/InstanceLock.hpp"
#include "AurenApp/Entry/JournalLogSink.hpp"
#include "AurenApp/Entry/QuitRequests.hpp"
#include "AurenApp/History/AppDictationHistory.hpp"
#include "AurenApp/History/HistoryAppName.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenApp/Reviews/AppReviewsLive.hpp"
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"
#include "AurenApp/Tidy/AppTidy.hpp"
#include "AurenAudio/Capture/AudioCapture.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenDesktop/Permissions/DisplayPermissions.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"

namespace auren::AurenAppMain {

namespace {

int printCheckDocument() {
    const DisplayPermissions display = DisplayPermissions::probe();
    const std::string document = CheckDocument::render(CheckFacts{
        .bundleIdentifier = std::string(AppIdentity::bundleIdentifier),
        .microphone = AudioCapture::microphonePermission(),
        .accessibility = display.accessibility,
        .inputMonitoring = display.inputMonitoring,
    });
    std::cout << document << '\n' << std::flush;
    return 0;
}

int runApplication(int argc, char** argv, const SystemEnv& env, const Environment& environment) {
    // Qt Multimedia plays the review's audio through its FFmpeg backend (its
    // GStreamer one lacks its elements on a plain install); a backend the
    // user's environment names stays.
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    QApplication application(argc, argv);
    application.setApplicationName(QString::fromUtf8(AppIdentity::executableName.data(),
                                                     static_cast<int>(AppIdentity::executableName.size())));
    application.setDesktopFileName(QString::fromUtf8(AppIdentity::bundleIdentifier.data(),
                                                     static_cast<int>(AppIdentity::bundleIdentifier.size())));
    application.setQuitOnLastWindowClosed(AurenAppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The app's log lines go to the journal for as long as it runs.
    const ProcessLogSink::Binding journal(std::make_shared<JournalLogSink>());
    WorkerPool workers(WorkerPool::defaultMaxThreads, "auren-app");
    int status = 0;
    {
        const auto main = std::make_shared<QtMainExecutor>(&workers);
        AppHooks hooks = AppHooks::absent();
        hooks.settings = SettingsHooks::live(env);
        LiveDictationHooks::install(hooks, env, main);
        AppParts parts = AppParts::live(env, main, environment, [&application] { application.exit(0); });
        const std::shared_ptr<AppSpeakerModels> speakerModels = AppSpeakerModels::install(hooks, parts);
        const std::shared_ptr<AppPeople> people = AppPeople::install(hooks, parts, AppPeopleFolders::live(environment, parts.env.get()));
        AppNaturalVoicesParts naturalParts = AppNaturalVoices::live(parts, environment);
        const std::shared_ptr<NaturalVoicesAppState> packs = naturalParts.state;
        const std::shared_ptr<AppReading> reading = AppReading::install(
            hooks, AppReading::liveController(parts, environment, [packs] { return packs->installed(); }),
            AppReading::liveQuestion());
        const std::shared_ptr<AppReadAloud> readAloud =
            AppReadAloud::install(hooks, reading->readings(), AppReadAloud::live(parts, reading->readings()));
        reading->installSection(hooks, parts, environment, &packs->installedSignal());
        const std::shared_ptr<AppPronunciations> pronunciations = AppPronunciations::install(hooks, parts, reading);
        const auto reviewsApp = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
        AppReviewsParts reviewParts = AppReviewsLive::parts(reviewsApp, parts);
        const std::shared_ptr<AppBackgroundJobs> backgroundJobs =
            AppBackgroundJobs::install(hooks, AppBackgroundJobParts::live(reviewsApp, parts));
        backgroundJobs->bindReviews(reviewParts);
        const std::shared_ptr<AppReviews> reviews = AppReviews::install(hooks, std::move(reviewParts));
        backgroundJobs->linkReviews(AppBackgroundJobReviews::of(reviews));
        // The meeting side's quit: a bulk deletion, a recording, then the
        // reviews closed.
        MeetingQuitParts quitParts = MeetingQuit::live(reviewsApp, parts);
        // The quit waits for, or ends, a deletion of several meetings.
        quitParts.bulk = AppBulkMeetings::quitBulk(quitParts.state, quitParts.main);
        quitParts.closeReviews = [weak = std::weak_ptr<AppReviews>(reviews)] {
            const std::shared_ptr<AppReviews> side = weak.lock();
            return side ? side->closeForQuit() : TerminateReply::now;
        };
        MeetingQuit::install(hooks, std::move(quitParts));
        const auto bulkApp = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
        const std::shared_ptr<AppBulkMeetings> bulkMeetings =
            AppBulkMeetings::make(AppBulkMeetings::live(bulkApp, parts.main, parts.defaults));
        const std::shared_ptr<AppTidy> tidy = AppTidy::install(hooks, parts);
        const std::shared_ptr<AppCorrectionsSection> corrections = AppCorrectionsSection::install(hooks, parts);
        parts.dictation.targets.applicationName = [names = HistoryAppName::Sources::live(environment)](int pid) {
            return HistoryAppName::historyAppName(std::nullopt, pid, names);
        };
        const std::shared_ptr<AppDictationHistory> history =
            AppDictationHistory::install(hooks, parts, AppDictationHistory::liveQuestion());
        // Last: the Reading list and read-aloud start after its first scan.
        const std::shared_ptr<AppNaturalVoices> naturalVoices = AppNaturalVoices::install(hooks, std::move(naturalParts));
        const auto delegate = AurenAppDelegate::make(std::move(parts), std::move(hooks));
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
        if (history) {
            history->bind(delegate);
            // History's Tidy Up… hands the dictation's text to the section.
            history->loadTidyText = [](QWidget* section, const std::string& text) {
                if (auto* const pane = dynamic_cast<TidyPane*>(section)) pane->load(text);
            };
            // History's Correct… opens the dictation in Learn Corrections.
            history->onCorrect = [weak = std::weak_ptr<AppCorrectionsSection>(corrections)](const DictationRecord& record) {
                if (const auto section = weak.lock()) section->correct(record);
            };
        }
        main->post([weak = std::weak_ptr<AurenAppDelegate>(delegate)] {
            if (const auto self = weak.lock()) self->applicationDidFinishLaunching();
        });
        // SIGTERM, SIGINT, SIGHUP and the session's logout ask as Quit does.
        const QuitRequests quitRequests(QuitRequests::Setup{
            .application = application,
            .main = main,
            .workers = workers,
            .quit = [weak = std::weak_ptr<AurenAppDelegate>(delegate)] {
                if (const auto self = weak.lock()) self->quit();
            },
        });
        status = application.exec();
    }
    // The main executor's jobs still queued (the steps of a reading left
    // rendering at quit, say) end here, before and after the workers stop,
    // rather than in the application's own clean-up, which deletes them
    // under the lock of the queue they are on: one holding the last
    // reference to the executor would then wait on that lock for ever as
    // the executor's context goes.
    QCoreApplication::removePostedEvents(nullptr);
    workers.shutdown();
    QCoreApplication::removePostedEvents(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv, const SystemEnv& env) {
    // 1. The spell checker, first of all.
    SystemSpelling::install(SystemSpellChecker::live());
    // 2. The check document, whatever else the arguments say.
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "--check") return printCheckDocument();
    }
    // 3. The bundle check has nothing to check: the identifier is the app's
    // own constant.
    // 4. One copy at a time.
    const Environment environment = processEnvironment();
    std::optional<InstanceLock> lock;
    try {
        lock = InstanceLock::acquire(InstanceLock::path(environment), env);
    } catch (const std::exception&) {
        std::cerr << errorDescription(std::current_exception()) << '\n';
        return 0;
    }
    if (!lock) return 0;
    // 5. The app.
    return runApplication(argc, argv, env, environment);
}

}  // namespace auren::AurenAppMain
