/*
 * Constructs a review word, taking the shown text from the stored text when the caller gives none.
 */
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

#include <utility>

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

// `shown` reads the member `this->text`, which is already filled because it is declared earlier;
// the parameter `text` has been moved from by then.
ReviewWord::ReviewWord(WordRef ref, std::string text, double start, std::optional<TranscriptWordFix> fix,
                       bool revertible, std::optional<std::string> shown)
    : ref(std::move(ref)),
      text(std::move(text)),
      start(start),
      fix(std::move(fix)),
      revertible(revertible),
      shown(shown ? std::move(*shown) : Unicode::trimmedWhitespace(this->text)) {}

}  // namespace auren
