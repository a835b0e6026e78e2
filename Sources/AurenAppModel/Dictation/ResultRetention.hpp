#pragma once

#include "AurenAppModel/Dictation/DictationResult.hpp"

namespace auren {

// The last dictation's result that the app keeps for copying again, and
// whether a new one is awaited. An empty result never replaces a kept one.
class ResultRetention {
public:
    enum class Conclusion { replaced, keptPrevious, nothing };

    const DictationResult& kept() const noexcept { return kept_; }
    bool awaiting() const noexcept { return awaiting_; }

    // A dictation started: its result is awaited.
    void begin() noexcept { awaiting_ = true; }

    // The awaited result arrived: `nothing` when none was awaited (the kept
    // result stays); else no longer awaiting, and a non-empty result is kept
    // (`replaced`), while an empty one leaves the kept result
    // (`keptPrevious` when there is one, else `nothing`).
    Conclusion conclude(const DictationResult& result);

    // Forgets the kept result; whether one is awaited stays.
    void discard() { kept_ = DictationResult{}; }

private:
    DictationResult kept_;
    bool awaiting_ = false;
};

}  // namespace auren
