/*
 * Joins the runs' text in order, adding no separator of its own.
 */
#include "AurenSpeech/Engine/RecognizedText.hpp"

namespace auren {

std::string RecognizedText::characters() const {
    std::string text;
    for (const auto& run : runs) text += run.text;
    return text;
}

}  // namespace auren
