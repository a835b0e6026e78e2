#pragma once

#include <functional>
#include <optional>
#include <string>

namespace auren {

// What the reachability of a folder is judged from, one question a member:
// the host's answers by default, a test's stand-ins for an automounted share
// or a search permission it cannot make.
struct FolderProbe {
    // 0 when stat (links followed) succeeds, else the error number.
    std::function<int(const std::string& path)> stat = systemStat;
    std::function<std::optional<std::string>(const std::string& path)> realPath = systemRealPath;
    // Whether the path's file system is an automounter's (autofs); false
    // when it cannot be told.
    std::function<bool(const std::string& path)> isAutomounted = systemIsAutomounted;
    // The target of a symbolic link (at most 1024 bytes), none when the path
    // is no link.
    std::function<std::optional<std::string>(const std::string& path)> linkTarget = systemLinkTarget;
    // Whether a volume is mounted exactly at the (real) path.
    std::function<bool(const std::string& path)> isMountPoint = systemIsMountPoint;

    static int systemStat(const std::string& path);
    static std::optional<std::string> systemRealPath(const std::string& path);
    static bool systemIsAutomounted(const std::string& path);
    static std::optional<std::string> systemLinkTarget(const std::string& path);
    static bool systemIsMountPoint(const std::string& path);
};

}  // namespace auren
