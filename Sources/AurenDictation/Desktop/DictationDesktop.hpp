#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AurenCore/Dictation/HotkeyAction.hpp"

namespace auren {

// The desktop as dictation sees it: the hold-to-talk key and typing into the
// focused application. A record of functions, so that tests fake it.
struct DictationDesktop {
    // Reports every action of the hold-to-talk key to `onAction`, from any
    // thread, until the returned handle goes.
    std::function<std::shared_ptr<void>(std::function<void(HotkeyAction)> onAction)> watchHotkey;
    // Types `text` into the focused application; whether it took it.
    std::function<bool(const std::string& text)> type;
};

}  // namespace auren
