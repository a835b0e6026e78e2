/*
 * Keeps one pointer per thread to the innermost bound record; each Scope saves the pointer it
 * replaces and restores it, so scopes must end in reverse order, on the thread that opened them.
 */
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"

#include <utility>

namespace auren {

namespace {

thread_local const ReadingOverrides* boundReadingOverrides = nullptr;

}  // namespace

const ReadingOverrides& ReadingOverrides::current() noexcept {
    static const ReadingOverrides none{};
    return boundReadingOverrides != nullptr ? *boundReadingOverrides : none;
}

ReadingOverrides::Scope::Scope(ReadingOverrides overrides)
    : bound_(std::make_unique<const ReadingOverrides>(std::move(overrides))), previous_(boundReadingOverrides) {
    boundReadingOverrides = bound_.get();
}

ReadingOverrides::Scope::~Scope() { boundReadingOverrides = previous_; }

}  // namespace auren
