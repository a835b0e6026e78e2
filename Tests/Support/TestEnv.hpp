#pragma once

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren::testsupport {

// The environment of the tests that watch nothing of it: the host's own
// (its system calls and clocks). Code under test takes it from its caller;
// a test that watches or fakes a step makes its own record instead
// (FileHooksEnv.hpp, WallClockEnv.hpp).
inline const SystemEnv& testEnv() { return SystemEnv::host(); }

}  // namespace auren::testsupport
