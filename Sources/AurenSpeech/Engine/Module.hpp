#pragma once

#include <string>

#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenSpeech/Engine/TranscriberOptions.hpp"

namespace auren {

// The transcriber of one analysis: a speech transcriber (meetings and files)
// or a dictation transcriber, for one supported locale, with its options.
// Handed to the analyzer, the input converter and the asset inventory.
struct Module {
    SpeechBackend backend = SpeechBackend::speech;
    std::string locale;  // the supported locale the transcriber was made for
    TranscriberOptions options;

    bool operator==(const Module&) const = default;
};

}  // namespace auren
