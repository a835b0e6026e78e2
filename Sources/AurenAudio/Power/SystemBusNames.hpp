#pragma once

namespace auren::SystemBusNames {

// logind on the system bus: its service, the manager object and interfaces.
inline constexpr const char* loginService = "org.freedesktop.login1";
inline constexpr const char* loginPath = "/org/freedesktop/login1";
inline constexpr const char* loginManager = "org.freedesktop.login1.Manager";
inline constexpr const char* loginSession = "org.freedesktop.login1.Session";

}  // namespace auren::SystemBusNames
