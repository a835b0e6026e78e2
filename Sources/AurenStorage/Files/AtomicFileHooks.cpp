#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::AtomicFile {

const Hooks& hooks() noexcept {
    static const Hooks unbound{};
    const Hooks* bound = HookScope::current();
    return bound != nullptr ? *bound : unbound;
}

const FileHooks& hooksOf(const SystemEnv& env) noexcept {
    return env.files.hooks ? *env.files.hooks : hooks();
}

int failedCall(const std::string& call) {
    const auto& failCall = hooks().failCall;
    return failCall ? failCall(call) : 0;
}

int failedCall(const std::string& call, const SystemEnv& env) {
    const auto& failCall = hooksOf(env).failCall;
    return failCall ? failCall(call) : 0;
}

}  // namespace auren::AtomicFile
