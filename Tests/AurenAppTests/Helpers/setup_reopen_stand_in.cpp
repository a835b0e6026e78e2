// Stands in for Murmel in the test of the setup assistant's one self-reopen:
// the app's own delegate over the app's live parts, in the home its
// environment names. Each run appends to $HOME/stand-in.log "start <pid>",
// then "page <title>" for the assistant page the launch shows ("page none"
// without one), then "done <pid>" as it ends. On the assistant's welcome
// page it asks for system audio and finishes, which quits with the reopen;
// on any other launch it quits at once.
//
//     setup_reopen_stand_in
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>

#include "AurenApp/Delegate/AppSetupAssistant.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Entry/ToolkitThreadsAtExit.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenApp/Setup/SetupAssistantWindow.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/TestEnv.hpp"

namespace {

void standInNote(const std::string& line) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return;
    std::ofstream(std::string(home) + "/stand-in.log", std::ios::app) << line << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace auren;
    const std::string pid = std::to_string(::getpid());
    standInNote("start " + pid);
    const SystemEnv& env = testsupport::testEnv();
    const Environment environment = processEnvironment();
    // As the app's entry does, before Qt starts a thread: the exit outlives
    // the threads Qt ends late (a D-Bus thread still ending leaked its
    // per-thread record, and the leak checker failed the exit).
    ToolkitThreadsAtExit::install(ToolkitThreadsAtExit::toolkitThreads(env.bootNow, ToolkitThreadsAtExit::hostPause));
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    WorkerPool workers(2, "stand-in");
    {
        const auto main = std::make_shared<QtMainExecutor>(&workers);
        AppHooks hooks = AppHooks::absent();
        hooks.settings = SettingsHooks::live(env);
        AppParts parts = AppParts::live(env, main, environment, [&application] { application.exit(0); });
        parts.makeMeetings = nullptr;
        const auto delegate = AurenAppDelegate::make(std::move(parts), std::move(hooks));
        main->post([weak = std::weak_ptr<AurenAppDelegate>(delegate)] {
            const auto self = weak.lock();
            if (!self) return;
            self->applicationDidFinishLaunching();
            AppSetupAssistant& assistant = self->setupAssistant();
            SetupAssistantWindow* window = assistant.window();
            const bool shown = window != nullptr && window->window()->isVisible() && window->shown();
            const std::string title = shown ? window->shown()->title : std::string("none");
            standInNote("page " + title);
            if (title == "Set up Murmel") {
                assistant.perform(SetupAssistantAction::systemAudio);
                assistant.perform(SetupAssistantAction::finish);
            } else {
                self->quit();
            }
        });
        application.exec();
    }
    workers.shutdown();
    standInNote("done " + pid);
    return 0;
}
