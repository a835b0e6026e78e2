#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class ClipboardKeeper;
class SyntheticKeyLedger;

// What the insertion, the frontmost application and the selection reach the
// X display through: the environment (threads, clocks), the display and the
// app's clipboard keeper (which holds a clipboard put back after a paste)
// and the ledger of synthetic keys shared with the hold-to-talk watch.
struct DesktopAccess {
    std::reference_wrapper<const SystemEnv> env;
    // The X display's name; absent: the DISPLAY variable's; empty: none.
    std::optional<std::string> display;
    // None: a paste cannot put the previous clipboard back, so texts the
    // keyboard map cannot type are not pasted.
    std::shared_ptr<ClipboardKeeper> clipboard;
    // Shared with the hold-to-talk watch: the held keys typing lets go of and
    // presses again are announced there. None: nobody watches them.
    std::shared_ptr<SyntheticKeyLedger> syntheticKeys{};
};

}  // namespace auren
