#pragma once

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren {

// What the delegate hands each of its parts (the meeting side, the start of
// a meeting, the setup assistant, the menus) besides its public face: the
// parts the app is made of, the hooks of later stages and the app's log:
// what the app was given, not the state of a part (each part keeps its own).
// The delegate owns it and outlives every part it hands it to; main
// executor only.
struct AppShared {
    AppParts parts;
    AppHooks hooks;
    Log appLog{"app"};
};

}  // namespace auren
