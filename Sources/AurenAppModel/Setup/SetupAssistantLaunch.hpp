#pragma once

namespace auren {

// What the app does with the setup assistant at launch: show it (`assistant`),
// show its check pass after the reopen (`verify`), record it as done without
// showing it (`markDone`), or nothing (`normal`).
enum class SetupAssistantLaunch { assistant, verify, markDone, normal };

}  // namespace auren
