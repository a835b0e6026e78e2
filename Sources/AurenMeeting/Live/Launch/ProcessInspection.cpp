// Start times and error categories.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cxxabi.h>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Process/ProcessStart.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"

namespace auren::ProcessSpawner {

namespace {

// __cxa_demangle allocates its result with malloc, so the pointer releases it with free. If it
// reports a failure, the raw type name is returned instead.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && result ? std::string(result.get()) : std::string(name);
}

}  // namespace

std::optional<std::uint64_t> startTime(std::int32_t pid) { return ProcessStart::microseconds(pid); }

// Tests the specific types first and falls back to the type's name. A system_error with code 13 of
// the system category gives "system 13". A plain std::runtime_error has no code and gives
// "std::runtime_error 0", since typeid on the reference sees the thrown type.
std::string logCategory(const std::exception& error) {
    if (const auto* auren = dynamic_cast<const AurenError*>(&error)) return AurenError::caseName(auren->kind());
    if (dynamic_cast<const CancellationError*>(&error) != nullptr) return "cancelled";
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return std::string(system->code().category().name()) + " " + std::to_string(system->code().value());
    }
    return demangled(typeid(error).name()) + " 0";
}

std::string logCategory(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to reach the object behind the pointer. A null pointer must not be
        // rethrown, so it skips this and ends as "unknown 0".
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return logCategory(caught);
    } catch (...) {
        // Not a standard exception: there is nothing more to name.
    }
    return "unknown 0";
}

}  // namespace auren::ProcessSpawner
