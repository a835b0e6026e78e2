/*
 * Compares two reading results, with texts by canonical equivalence and warnings pair by pair, so
 * the same warnings in another order make the results unequal.
 */
#include "AurenContent/ReadingCache/ReadingResult.hpp"

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

bool operator==(const ReadingResult& a, const ReadingResult& b) {
    if (!Unicode::canonicallyEqual(a.output, b.output) || !(a.manifest == b.manifest) ||
        a.warnings.size() != b.warnings.size() || !(a.outputIdentity == b.outputIdentity))
        return false;
    for (std::size_t i = 0; i < a.warnings.size(); ++i)
        if (!Unicode::canonicallyEqual(a.warnings[i], b.warnings[i])) return false;
    return true;
}

}  // namespace auren
