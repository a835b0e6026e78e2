/*
 * Connects the People section to the app's hooks. Installing makes one shared side, which the
 * launch hook and the section maker both hold strongly, so it lives as long as either hook does.
 * The delegate is reached through a shared box of a weak pointer that is filled after
 * installation, so every use locks it first and does nothing when it is empty. Panes get a copy of
 * that box rather than the side itself.
 */
#include "AurenApp/Delegate/AppPeople.hpp"

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/People/PeoplePane.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

AppPeopleFolders AppPeopleFolders::live(const Environment& environment, const SystemEnv& env) {
    // The environment is copied into the closure while env is held by reference, so env has to
    // outlive every copy of the folders.
    return AppPeopleFolders{
        .sessions = AurenPaths::sessions(environment),
        .temporaryFolder = [environment, &env] { return PrivateTemporaryFolder::ensure(environment, env); },
    };
}

// parts_ is copied from launch before launch_ takes it by move. This relies on parts_ being
// declared before launch_ in the class; swapping the two would copy from a moved-from value.
AppPeople::AppPeople(Private, std::shared_ptr<Executor> main, PeopleLaunchParts launch)
    : main_(std::move(main)), parts_(launch), launch_(std::move(launch)) {}

std::shared_ptr<AppPeople> AppPeople::install(AppHooks& hooks, const AppParts& parts, AppPeopleFolders folders) {
    return install(hooks, AppPeopleParts{.main = parts.main,
                                         .supportFolder = parts.supportFolder,
                                         .env = parts.env,
                                         .offMain = parts.offMain,
                                         .folders = std::move(folders)});
}

std::shared_ptr<AppPeople> AppPeople::install(AppHooks& hooks, AppPeopleParts parts) {
    auto side = std::make_shared<AppPeople>(Private{}, parts.main,
                                            PeopleLaunchParts{
                                                .speakers = parts.supportFolder / "Speakers",
                                                .sessions = std::move(parts.folders.sessions),
                                                .temporaryFolder = std::move(parts.folders.temporaryFolder),
                                                .env = parts.env,
                                                .offMain = parts.offMain,
                                            });
    hooks.resumePendingForgetsOnce = [side] { side->launch().resumePendingForgetsOnce(); };
    // The maker set before is kept, so several sides can chain theirs in turn; a section nobody
    // makes gives null.
    hooks.settings.makeSectionPane = [side, earlier = std::move(hooks.settings.makeSectionPane)](
                                         MainSection section) -> QWidget* {
        if (section == MainSection::people) return side->makePane();
        return earlier ? earlier(section) : nullptr;
    };
    return side;
}

QWidget* AppPeople::makePane() {
    // Opening the section may come before the launch step, so the pending forgets are started from
    // here as well; whichever call is first does the work.
    launch_.resumePendingForgetsOnce();
    auto* pane = new PeoplePane(PeoplePane::Request{
        .store = SpeakerProfileStore(parts_.speakers, parts_.env.get()),
        .sessionsRoot = parts_.sessions,
        .env = parts_.env,
        .main = main_,
        .offMain = parts_.offMain,
        .beep = {},
    });
    // Opens Meetings only in a main window that already exists, whereas showPeople makes one when
    // it is missing.
    pane->onOpenMeetings = [app = app_] {
        const std::shared_ptr<AurenAppDelegate> self = app->lock();
        if (self && self->mainWindow()) self->mainWindow()->show(MainSection::meetings, true);
    };
    return pane;
}

void AppPeople::showPeople() const {
    const std::shared_ptr<AurenAppDelegate> self = app_->lock();
    if (!self) return;
    self->mainWindowController().show(MainSection::people, true);
    self->updateSettings();
}

}  // namespace auren
