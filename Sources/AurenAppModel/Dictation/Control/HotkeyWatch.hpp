#pragma once

namespace auren {

// The hold-to-talk key's watch as the dictation switch runs it: started once
// (throwing HotkeyStartError when the key cannot be watched), stopped when
// dictation goes off.
class HotkeyWatch {
public:
    virtual ~HotkeyWatch() = default;
    virtual void start() = 0;
    virtual void stop() noexcept = 0;
    // Whether a dictation session is active: Escape cancels it then, also
    // once the key is up. Nothing by default.
    virtual void setSessionActive(bool active) { (void)active; }
};

}  // namespace auren
