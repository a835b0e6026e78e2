/*
 * Works out folder paths purely from a map of environment variables. The base folders for data,
 * state, cache and configuration come first from their XDG variable, then from the home folder,
 * and the product's own folders are appended to those. Two override variables go through tilde and
 * relative-path expansion instead. Each overload without arguments takes a fresh snapshot of the
 * process environment, so a changed variable shows at the next call.
 */
#include "AurenCore/Base/AurenPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <optional>

#include <vector>

namespace auren::AurenPaths {

namespace fs = std::filesystem;

namespace {

// Unset and empty both come back as an empty string, so callers need a single empty() test.
std::string lookup(const Environment& environment, const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

std::optional<std::string> passwordHome(const char* user) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* result = nullptr;
    // Without a name, the entry of the real user id is looked up.
    const int rc = user ? getpwnam_r(user, &entry, buffer.data(), buffer.size(), &result)
                        : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    // A return code of 0 with a null result means that no entry matched, so both are tested.
    if (rc != 0 || !result || !result->pw_dir) return std::nullopt;
    // pw_dir points into the local buffer, so the text must be copied before returning.
    return std::string(result->pw_dir);
}

}  // namespace

fs::path homeFolder(const Environment& environment) {
    const std::string home = lookup(environment, "HOME");
    if (!home.empty()) return home;
    // "/" is the last resort, so callers always get a path to append to.
    if (auto fromPassword = passwordHome(nullptr)) return *fromPassword;
    return "/";
}

fs::path resolveOverride(const std::string& value, const Environment& environment) {
    std::string expanded = value;
    if (!value.empty() && value.front() == '~') {
        const auto slash = value.find('/');
        // For "~user/notes" the slash is at 5, so the name is the 4 characters "user" and the rest
        // is "/notes". A bare "~" gives an empty name and an empty rest, which means the caller's
        // own home.
        const std::string user = value.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string rest = slash == std::string::npos ? std::string() : value.substr(slash);
        if (user.empty()) {
            expanded = homeFolder(environment).string() + rest;
        } else if (auto home = passwordHome(user.c_str())) {
            expanded = *home + rest;
        }  // an unknown user name leaves the path as it is
    }
    fs::path path(expanded);
    if (path.is_relative()) {
        std::error_code error;
        // The error_code form does not throw when the working folder cannot be read; the path then
        // stays relative.
        const fs::path cwd = fs::current_path(error);
        if (!error) path = cwd / path;
    }
    return path;
}

fs::path userDataFolder(const Environment& environment) {
    const std::string xdg = lookup(environment, "XDG_DATA_HOME");
    // A relative value is ignored just like an empty one.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return xdg;
    return homeFolder(environment) / ".local" / "share";
}

fs::path userStateFolder(const Environment& environment) {
    const std::string xdg = lookup(environment, "XDG_STATE_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return xdg;
    return homeFolder(environment) / ".local" / "state";
}

fs::path logs(const Environment& environment) { return userStateFolder(environment) / "Auren" / "Logs"; }
fs::path logs() { return logs(processEnvironment()); }

fs::path userCacheFolder(const Environment& environment) {
    const std::string xdg = lookup(environment, "XDG_CACHE_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return xdg;
    return homeFolder(environment) / ".cache";
}

fs::path temporary(const Environment& environment) { return userCacheFolder(environment) / "Auren" / "tmp"; }
fs::path temporary() { return temporary(processEnvironment()); }

fs::path applicationSupport(const Environment& environment) { return userDataFolder(environment) / "Auren"; }
fs::path applicationSupport() { return applicationSupport(processEnvironment()); }

fs::path sessions(const Environment& environment) {
    const std::string value = lookup(environment, "AUREN_DATA_DIR");
    // The override is the sessions folder itself; no "Sessions" is appended.
    if (!value.empty()) return resolveOverride(value, environment);
    return applicationSupport(environment) / "Sessions";
}
fs::path sessions() { return sessions(processEnvironment()); }

fs::path supportRoot(const Environment& environment) {
    const std::string value = lookup(environment, "AUREN_SUPPORT_DIR");
    // History and Speakers move with this override, while sessions() builds on applicationSupport
    // and stays put.
    if (!value.empty()) return resolveOverride(value, environment);
    return applicationSupport(environment);
}
fs::path supportRoot() { return supportRoot(processEnvironment()); }

fs::path dictationHistory(const Environment& environment) { return supportRoot(environment) / "History"; }
fs::path dictationHistory() { return dictationHistory(processEnvironment()); }

fs::path configFolder(const Environment& environment) {
    const std::string xdg = lookup(environment, "XDG_CONFIG_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Auren";
    return homeFolder(environment) / ".config" / "Auren";
}
fs::path configFolder() { return configFolder(processEnvironment()); }

fs::path speakerProfiles(const Environment& environment) { return supportRoot(environment) / "Speakers"; }
fs::path speakerProfiles() { return speakerProfiles(processEnvironment()); }

}  // namespace auren::AurenPaths
