#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::AtomicFile {

const Hooks& hooks() noexcept {
    static const Hooks unbound{};
    const Hooks* bound = HookScope::current();
    return bound != nullptr ? *bound : unbound;
}

}  // namespace auren::AtomicFile
