#pragma once

namespace auren {

// What the user did with the hold-to-talk key: pressed it, let it go, or
// threw the dictation away (Escape).
enum class HotkeyAction { began, ended, cancelled };

}  // namespace auren
