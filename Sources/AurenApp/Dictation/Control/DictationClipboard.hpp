#pragma once

#include <string>

namespace auren {

// The desktop's clipboard (the CLIPBOARD selection) as Copy Result and Copy
// Original use it: the text stays there while the app runs (after it quits
// only with a clipboard manager). GUI thread only.
struct DictationClipboard {
    // Clears the clipboard and puts `text` on it as plain text; whether the
    // clipboard holds it afterwards (false without a display).
    static bool write(const std::string& text);
};

}  // namespace auren
