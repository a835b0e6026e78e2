#pragma once

#include <optional>
#include <string>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Vocabulary/SpellChecking.hpp"

// The process-wide slot through which the shared modules reach the spell
// checker, and the one serial queue on which every call through it runs.
// Both programs install the system spell checker first thing at start.
namespace auren::SystemSpelling {

// The spelling queue "ca.tavaro.auren.spelling": made on first use, kept for
// the life of the process.
SerialQueue& queue();

// Installs `checker` for all later calls, replacing any installed before.
// Callable from any thread.
void install(SpellChecking checker);

// The installed checker's answer; yes for every word while none is
// installed. Must be called on `queue()`: a call from elsewhere stops the
// process.
bool knows(const std::string& word, const std::optional<std::string>& language);

}  // namespace auren::SystemSpelling
