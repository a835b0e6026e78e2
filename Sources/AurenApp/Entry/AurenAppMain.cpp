#include "AurenApp/Entry/AurenAppMain.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Entry/AppCommandLine.hpp"
#include "AurenApp/Entry/AppIdentity.hpp"
#include "AurenApp/Entry/CheckDocument.hpp"
#include "AurenApp/Entry/InstanceLock.hpp"
#include "AurenApp/Entry/JournalLogSink.hpp"
#include "AurenApp/Entry/LiveApp.hpp"
#include "AurenApp/Entry/MainLoopEnd.hpp"
#include "AurenApp/Entry/QuitRequests.hpp"
#include "AurenApp/Entry/ToolkitThreadsAtExit.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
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
    // Before Qt starts a thread of its own: the exit waits for the ones it
    // ends late to be gone.
    ToolkitThreadsAtExit::install(ToolkitThreadsAtExit::toolkitThreads(env.bootNow, ToolkitThreadsAtExit::hostPause));
    QApplication application(argc, argv);
    application.setApplicationName(QString::fromUtf8(AppIdentity::executableName.data(),
                                                     static_cast<int>(AppIdentity::executableName.size())));
    application.setDesktopFileName(QString::fromUtf8(AppIdentity::bundleIdentifier.data(),
                                                     static_cast<int>(AppIdentity::bundleIdentifier.size())));
    application.setQuitOnLastWindowClosed(AurenAppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The app's log lines go to the journal for as long as it runs.
    const ProcessLogSink::Binding journal(std::make_shared<JournalLogSink>());
    WorkerPool workers(WorkerPool::defaultMaxThreads, "auren-app");
    // Blocking work handed no pool runs on the app's own, which is joined
    // below, not on a pool of last resort that nobody joins and whose thread
    // still runs as the process exits.
    const WorkerPool::ProcessScope processPool(workers);
    int status = 0;
    {
        const auto main = std::make_shared<QtMainExecutor>(&workers);
        LiveApp app = LiveApp::assemble(env, main, environment, [&application] { application.exit(0); });
        const std::shared_ptr<AurenAppDelegate> delegate = app.makeDelegate();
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
    MainLoopEnd::dropQueuedWork(workers);
    return status;
}

}  // namespace

int main(int argc, char** argv, const SystemEnv& env) {
    // 1. The spell checker, first of all.
    SystemSpelling::install(SystemSpellChecker::live());
    // 2. The check document, whatever else the arguments say; the usage;
    // a clear sentence, not the toolkit's abort, without a display.
    std::vector<std::string_view> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    switch (AppCommandLine::request(arguments)) {
    case AppCommandLine::Request::check:
        return printCheckDocument();
    case AppCommandLine::Request::help:
        std::cout << AppCommandLine::usage() << std::flush;
        return 0;
    case AppCommandLine::Request::run:
        break;
    }
    const Environment environment = processEnvironment();
    if (const std::optional<std::string> problem = AppCommandLine::displayProblem(environment)) {
        std::cerr << *problem << '\n';
        return 1;
    }
    // 3. The bundle check has nothing to check: the identifier is the app's
    // own constant.
    // 4. One copy at a time.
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
