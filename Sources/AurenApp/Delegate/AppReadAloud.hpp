#pragma once

#include <memory>
#include <optional>

#include "AurenApp/Reading/ReadAloud.hpp"
#include "AurenAppModel/StatusItem/StatusMenu.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

class AurenAppDelegate;
class ReadAloudNotice;
class ReadingController;
struct AppHooks;
struct AppParts;

// The delegate's side of reading the selection aloud: the one ReadAloud of
// the process over the app's Reading list and its one reading player, wired
// at launch to the list's ends and made parts, the status menu's "Stop
// Reading Aloud" and Settings' switch. Its hooks own it; it reaches the
// delegate weakly once `bind` names it. Main executor only.
class AppReadAloud : public std::enable_shared_from_this<AppReadAloud> {
public:
    static constexpr const char* stopTitle = "Stop Reading Aloud";

    // Points the status menu's read-aloud item, Settings' read-selection
    // action and the launch's reading step (after what it did before) at a
    // side over `readAloud`, wired to `readings`.
    static std::shared_ptr<AppReadAloud> install(AppHooks& hooks, std::shared_ptr<ReadingController> readings,
                                                 std::shared_ptr<ReadAloud> readAloud);
    // The app's ReadAloud: a live reading player (finished files through
    // Qt Multimedia, parts to the sound server), the chord on the display,
    // the PRIMARY selection and the notice panel.
    static std::shared_ptr<ReadAloud> live(const AppParts& parts, const std::shared_ptr<ReadingController>& readings);

    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // Wires the list's reports, the menu's rebuild and registers the chord;
    // once.
    void startReadAloud();
    // "Stop Reading Aloud" while something waits or plays; none otherwise.
    std::optional<StatusMenuItem> menuItem() const;
    // Turns the setting over.
    void toggle() const;
    // The Reading pane keeps this reading playing without its window.
    bool playsWithoutWindow(const UUID& id) const { return readAloud_->playing() == id; }

    const std::shared_ptr<ReadAloud>& readAloud() const noexcept { return readAloud_; }

private:
    struct Private {};

public:
    AppReadAloud(Private, std::shared_ptr<ReadingController> readings, std::shared_ptr<ReadAloud> readAloud)
        : readings_(std::move(readings)), readAloud_(std::move(readAloud)) {}

private:
    const std::shared_ptr<ReadingController> readings_;
    const std::shared_ptr<ReadAloud> readAloud_;
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    bool started_ = false;
};

}  // namespace auren
