#pragma once

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::testsupport {

// The host's environment but for its wall clock, which always answers `now`.
inline SystemEnv wallClockAt(Date now) {
    SystemEnv env;
    env.wallNow = [now] { return now; };
    return env;
}

}  // namespace auren::testsupport
