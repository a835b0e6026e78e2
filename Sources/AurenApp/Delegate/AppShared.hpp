#pragma once

#include <memory>
#include <optional>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/StatusItem/StatusItem.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// What the delegate hands each of its parts (the meeting side, the start of
// a meeting, the setup assistant, the menus) besides its public face: the
// parts the app is made of, the hooks of later stages, the app's log, the
// tray icon (made at launch step 17) and the load of the dictation
// languages. The delegate owns it and outlives every part it hands it to;
// main executor only.
struct AppShared {
    AppParts parts;
    AppHooks hooks;
    Log appLog{"app"};
    std::unique_ptr<StatusItem> statusItem;
    std::optional<LaunchedTask<void>> languageLoad;
};

}  // namespace auren
