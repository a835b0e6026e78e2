#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "AurenAppModel/Delegate/PeopleLaunch.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

class QWidget;

namespace auren {

struct SystemEnv;
class AurenAppDelegate;
struct AppHooks;
struct AppParts;

// The folders of the people side beside the support folder's "Speakers".
struct AppPeopleFolders {
    std::filesystem::path sessions;
    // The private temporary folder, made when missing (it may throw).
    std::function<std::filesystem::path()> temporaryFolder;

    // The ones `environment` names, the temporary folder made through
    // `env` (which outlives the folders).
    static AppPeopleFolders live(const Environment& environment, const SystemEnv& env);
};

// What the people side works through.
struct AppPeopleParts {
    std::shared_ptr<Executor> main;
    // The support folder, whose "Speakers" holds the people store.
    std::filesystem::path supportFolder;
    std::reference_wrapper<const SystemEnv> env;
    // Runs blocking work off the main thread.
    std::function<void(std::function<void()>)> offMain;
    AppPeopleFolders folders;
};

// The delegate's side of the People section: the section's pane over the
// people store in the support folder's "Speakers" and the sessions folder,
// the once-a-run finishing of unfinished forgets (started by the launch or
// by the section, whichever comes first), and showing the section. Made
// with the hooks that own it before the delegate, bound to it after. Main
// thread only, but for the launch task.
class AppPeople : public std::enable_shared_from_this<AppPeople> {
public:
    // Makes the side over the parts the delegate is about to be made with,
    // and points the launch's pending-forgets step and the People section's
    // maker at it.
    static std::shared_ptr<AppPeople> install(AppHooks& hooks, AppPeopleParts parts);
    // The same over the parts of the delegate.
    static std::shared_ptr<AppPeople> install(AppHooks& hooks, const AppParts& parts, AppPeopleFolders folders);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // The People section's pane (the caller owns it), after starting the
    // launch task when it has not started yet.
    QWidget* makePane();
    // Shows the main window (made when missing) on the People section, with
    // focus, and brings Settings and the status card up to date.
    void showPeople() const;

    PeopleLaunch& launch() noexcept { return launch_; }

private:
    struct Private {};

public:
    AppPeople(Private, std::shared_ptr<Executor> main, PeopleLaunchParts launch);

private:
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    std::shared_ptr<Executor> main_;
    PeopleLaunchParts parts_;
    PeopleLaunch launch_;
};

}  // namespace auren
