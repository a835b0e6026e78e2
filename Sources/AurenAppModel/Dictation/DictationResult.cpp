/*
 * A result with blank written text still counts while its original has words.
 */
#include "AurenAppModel/Dictation/DictationResult.hpp"

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

bool DictationResult::isEmpty() const { return Unicode::isBlank(text) && Unicode::isBlank(original); }

}  // namespace auren
