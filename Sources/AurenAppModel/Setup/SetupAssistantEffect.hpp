#pragma once

namespace auren {

// An install the setup assistant asks the app to start.
enum class SetupAssistantEffect { installSpeechModel, installSpeakerModels };

}  // namespace auren
