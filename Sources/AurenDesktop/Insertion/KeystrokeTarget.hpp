#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "AurenDesktop/Insertion/DesktopAccess.hpp"
#include "AurenDesktop/Insertion/InsertionOutcome.hpp"

namespace auren {

// An application that receives the text as synthetic key events (XTest),
// or, when the keyboard map cannot type it, as a paste of the clipboard with
// the previous clipboard put back. A terminal's target is pinned to the
// window that had the focus when it was captured.
class KeystrokeTarget {
public:
    // The frontmost application when its WM_CLASS is a known terminal's,
    // pinned to its focused top-level window; none for any other.
    static std::optional<KeystrokeTarget> captureTerminal(const DesktopAccess& access);
    // X11 shows no editable ancestors: always none.
    static std::optional<KeystrokeTarget> captureWebEditor(const DesktopAccess& access);
    // Any focused window of the frontmost application ("the app" when it
    // has no name); none without a focused window.
    static std::optional<KeystrokeTarget> captureEditableField(const DesktopAccess& access);

    // Whether a WM_CLASS part names a terminal (case does not matter).
    static bool isTerminalClass(std::string_view name);

    pid_t pid() const noexcept { return pid_; }
    const std::string& appName() const noexcept { return appName_; }
    bool isTerminal() const noexcept { return pinned_ != 0; }

    // Types `text`: `typed` when done; `needsCopy` for a line break or control
    // character in a terminal, or when neither keys nor a paste can carry it;
    // `targetChanged` when a pinned terminal lost the focus; `unverified`
    // when the pasting application never took the clipboard. The modifier
    // keys held meanwhile (and the key of the hold-to-talk watch's active
    // grab) are let go before and pressed again after, announced to the
    // access's ledger of synthetic keys.
    InsertionOutcome type(std::string_view text) const;

private:
    KeystrokeTarget(DesktopAccess access, pid_t pid, std::string appName, unsigned long pinned)
        : access_(std::move(access)), pid_(pid), appName_(std::move(appName)), pinned_(pinned) {}

    DesktopAccess access_;
    pid_t pid_ = 0;
    std::string appName_;
    // The terminal's top-level window; 0 for a target that is not pinned.
    unsigned long pinned_ = 0;
};

}  // namespace auren
