#include "AurenStorage/Files/AtomicFileHooks.hpp"

namespace auren::AtomicFile {

namespace {

const Hooks unbound{};
thread_local const Hooks* bound = nullptr;

}  // namespace

const Hooks& hooks() noexcept { return bound != nullptr ? *bound : unbound; }

HookScope::HookScope(Hooks hooks) : hooks_(std::move(hooks)), previous_(bound) { bound = &hooks_; }

HookScope::~HookScope() { bound = previous_; }

}  // namespace auren::AtomicFile
