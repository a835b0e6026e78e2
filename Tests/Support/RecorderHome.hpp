#pragma once

#include <filesystem>
#include <string>

#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// A scratch home for a real recorder child, for the scope: the system's
// temporary folder is the RAM disk /dev/shm (the recorder refuses to start
// without room for four hours of audio, so the test does not depend on how
// full the build machine's disk is), and HOME and the XDG data, state,
// config and cache folders ("data", "state", "config", "cache") are in a
// fresh folder there, removed when the scope ends.
class RecorderHome {
public:
    RecorderHome() = default;
    RecorderHome(const RecorderHome&) = delete;
    RecorderHome& operator=(const RecorderHome&) = delete;

    const std::filesystem::path& path() const noexcept { return home_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return home_ / name; }

private:
    // In this order: the folder is made on the RAM disk, the variables point
    // into it, and it is removed before TMPDIR is set back.
    EnvironmentScope temporary_{"TMPDIR", "/dev/shm"};
    TemporaryFolder home_;
    EnvironmentScope homeScope_{"HOME", home_.path().string()};
    EnvironmentScope data_{"XDG_DATA_HOME", (home_ / "data").string()};
    EnvironmentScope state_{"XDG_STATE_HOME", (home_ / "state").string()};
    EnvironmentScope config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    EnvironmentScope cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
};

}  // namespace auren::testsupport
