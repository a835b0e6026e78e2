/*
 * Keeps the set of interruptions in force and one remembered wish to resume, which ending the last
 * interruption hands out and clears.
 */
#include "AurenDictation/Controller/DictationSessionPolicy.hpp"

namespace auren {

void DictationSessionPolicy::suspend(Interruption interruption, bool wasEnabled) {
    // A second interruption finds dictation already off, so its false must not erase the true of
    // the first.
    resumeRequested = resumeRequested || wasEnabled;
    interruptions.insert(interruption);
}

bool DictationSessionPolicy::resume(Interruption interruption) {
    if (interruptions.erase(interruption) == 0) return false;
    if (!interruptions.empty()) return false;
    const bool answer = resumeRequested;
    resumeRequested = false;
    return answer;
}

bool DictationSessionPolicy::allowsSetupEnable(bool /*deferred*/) const noexcept { return interruptions.empty(); }

}  // namespace auren
