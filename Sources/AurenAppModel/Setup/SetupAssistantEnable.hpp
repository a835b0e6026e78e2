#pragma once

namespace auren {

// When dictation can be switched on at the end of the setup assistant: it is
// on already, it can be now, once the speech model is installed, once the app
// has reopened (a permission that takes effect only then), or not at all.
enum class SetupAssistantEnable { alreadyOn, now, afterSpeechModelInstall, afterReopen, notPossible };

}  // namespace auren
