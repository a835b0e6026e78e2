/*
 * Settles an awaited result, clearing the flag before looking at the result, so a second call in a
 * row reports `nothing`.
 */
#include "AurenAppModel/Dictation/ResultRetention.hpp"

namespace auren {

ResultRetention::Conclusion ResultRetention::conclude(const DictationResult& result) {
    if (!awaiting_) return Conclusion::nothing;
    awaiting_ = false;
    if (result.isEmpty()) return kept_.isEmpty() ? Conclusion::nothing : Conclusion::keptPrevious;
    kept_ = result;
    return Conclusion::replaced;
}

}  // namespace auren
