/*
 * Fetches the test hooks an environment carries, falling back to one shared, constant set in which
 * nothing is bound.
 */
#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::AtomicFile {

const FileHooks& hooksOf(const SystemEnv& env) noexcept {
    static const FileHooks unset{};
    return env.files.hooks ? *env.files.hooks : unset;
}

int failedCall(const std::string& call, const SystemEnv& env) {
    const auto& failCall = hooksOf(env).failCall;
    return failCall ? failCall(call) : 0;
}

}  // namespace auren::AtomicFile
