#pragma once

#include <memory>
#include <optional>

#include "AurenCore/Base/UUID.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "AurenDictation/Desktop/DictationDesktop.hpp"

namespace auren {

// Hold-to-talk on the desktop: a dictation controller driven by the
// hold-to-talk key (a press begins, the release ends, a cancel throws the
// dictation away) whose result is typed into the focused application, once
// a dictation and only when it holds text. Key actions may come from any
// thread and are handled on the controller's executor; everything else runs
// there. Held by std::shared_ptr (see make).
class HoldToTalk : public std::enable_shared_from_this<HoldToTalk> {
public:
    // Makes the controller with `setup` (its onUpdate still sees every
    // status, first) and starts watching the key.
    static std::shared_ptr<HoldToTalk> make(DictationControllerSetup setup, DictationDesktop desktop);

    // Stops watching the key, then ends the controller.
    ~HoldToTalk();
    HoldToTalk(const HoldToTalk&) = delete;
    HoldToTalk& operator=(const HoldToTalk&) = delete;

    const std::shared_ptr<DictationController>& controller() const noexcept { return controller_; }
    // On the executor: what a key action does.
    void handle(HotkeyAction action);

private:
    explicit HoldToTalk(DictationDesktop desktop) : desktop_(std::move(desktop)) {}
    void typeResult(const DictationStatus& status);

    const DictationDesktop desktop_;
    std::shared_ptr<DictationController> controller_;
    std::shared_ptr<void> watch_;
    std::optional<UUID> typed_;
};

}  // namespace auren
