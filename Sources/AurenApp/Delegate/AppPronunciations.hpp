#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/Pronunciation/PronunciationSheetStore.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class AppReading;
class Executor;
class AurenAppDelegate;
struct AppHooks;
struct AppParts;

// The app's side of the pronunciation list: Settings' "Pronunciations"
// opens the editor as a window-modal dialog of the main window, over a
// store of the user's "pronunciations.json" whose work runs on the worker
// pool. Made with the hooks that own it before the delegate and bound to
// it after. Main thread only.
class AppPronunciations {
public:
    static constexpr const char* changeFailed = "The pronunciation list could not be changed: ";

    // Points the reading setup's `pronunciations` action at `show`; every
    // other reading setup action stays with the handler before it.
    static std::shared_ptr<AppPronunciations> install(AppHooks& hooks, const AppParts& parts,
                                                      std::shared_ptr<AppReading> reading);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // Opens the editor on the main window; nothing (false) without a main
    // window or while a modal dialog of it is open.
    bool show() const;

    // The store over the pronunciation file at `url`: the list read (an
    // unreadable file gives an empty list and its problem), words set and
    // removed under the file's lock, each outcome one text.
    static PronunciationSheetStore store(std::filesystem::path url, const SystemEnv& env);
    // A command's lines without the closing count line, then its problems,
    // joined by single blanks.
    static std::string outcome(const std::vector<std::string>& lines, const std::vector<std::string>& problems);

private:
    struct Private {};

public:
    AppPronunciations(Private, const AppParts& parts, std::shared_ptr<AppReading> reading);

private:
    const std::shared_ptr<Executor> main_;
    const SystemEnv env_;
    const std::filesystem::path file_;
    const std::shared_ptr<AppReading> reading_;
    const std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
};

}  // namespace auren
