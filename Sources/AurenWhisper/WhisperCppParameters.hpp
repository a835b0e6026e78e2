#pragma once

// Only where whisper.cpp is in the build.
#include <whisper.h>

#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperEngine.hpp"

namespace auren {

// The decoding parameters of a span, as `WhisperCppEngine` decodes it:
// greedy at 0 with the settings' fallbacks and token bound, the compression,
// log probability and no-speech thresholds, token times, no context, the
// prompt and the language of `options`, on `threads` threads; no callbacks,
// and the model's whole 30 s encoder window (the engine sizes it to the span).
// `options` must outlive the parameters (they point into its prompt and
// language).
whisper_full_params whisperCppParameters(const WhisperCppSettings& settings, const WhisperDecodeOptions& options,
                                         int threads);

}  // namespace auren
