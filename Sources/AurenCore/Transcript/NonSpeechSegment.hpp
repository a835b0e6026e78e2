#pragma once

#include <string_view>

namespace auren {

// Whether a segment a speech model decoded holds no speech: what the model
// writes over sounds that are not words, captions in brackets or
// parentheses such as "(phone ringing)", "[BLANK_AUDIO]" or "*music*",
// music notes, or punctuation alone. Such segments never reach a
// transcript; segments the model itself finds to hold no speech it leaves
// out by its no-speech threshold. Pure.
namespace NonSpeechSegment {

// The segment's text, with the model's special tokens (<|…|>) removed or not.
bool holdsNoSpeech(std::string_view text);

}  // namespace NonSpeechSegment

}  // namespace auren
