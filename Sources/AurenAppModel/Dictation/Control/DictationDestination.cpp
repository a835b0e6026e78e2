/*
 * Builds the destination that types into an application and tells which process a dictation writes
 * into, for either kind of target it can hold.
 */
#include "AurenAppModel/Dictation/Control/DictationDestination.hpp"

#include <memory>

#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"

namespace auren {

KeystrokeDestination KeystrokeDestination::of(const KeystrokeTarget& target) {
    // The closure shares this copy, so typing still works once the caller's target is gone.
    auto typing = std::make_shared<const KeystrokeTarget>(target);
    return KeystrokeDestination{
        .pid = static_cast<int>(target.pid()),
        .appName = target.appName(),
        .isTerminal = target.isTerminal(),
        .type = [typing](std::string_view text) { return typing->type(text); },
    };
}

int DictationDestination::pid() const noexcept {
    if (const InsertionTarget* field = fieldTarget()) return static_cast<int>(field->pid);
    return keystrokeTarget()->pid;
}

}  // namespace auren
