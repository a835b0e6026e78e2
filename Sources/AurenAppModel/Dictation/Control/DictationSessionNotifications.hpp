#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenDictation/Controller/DictationSessionPolicy.hpp"

namespace auren {

// The interruptions that pause dictation, heard from logind on the system
// bus: PrepareForSleep (sleep starts with true, ends with false) and the
// Active property of this process's login session (another user's session
// made active starts `inactiveSession`, our session active again ends it;
// a repeated value is told once). Each change reaches `onChange` on `main`.
struct DictationSessionNotifications {
    using OnChange = std::function<void(DictationSessionPolicy::Interruption interruption, bool starts)>;

    // The observation's tokens (one: the bus watch); dropping them ends it,
    // and nothing is delivered afterwards. Without a bus, or without logind,
    // no tokens and no events.
    static std::vector<std::shared_ptr<void>> observe(const SystemBusConnector& bus, std::shared_ptr<Executor> main,
                                                      OnChange onChange);
};

}  // namespace auren
