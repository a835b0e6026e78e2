#pragma once

#include <memory>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

namespace auren {

struct SystemEnv;

// The app's own hooks of the hold-to-talk dictation's launch steps: the
// session interruptions heard from logind on the system bus (none without
// it) and the frontmost application's changes on the X display, each
// delivered on `main`; the dictation overlay with its delayed hide, and the
// worker pool's timer for it and the kept result's expiry.
namespace LiveDictationHooks {

void install(AppHooks& hooks, const SystemEnv& env, std::shared_ptr<Executor> main);

}  // namespace LiveDictationHooks

}  // namespace auren
