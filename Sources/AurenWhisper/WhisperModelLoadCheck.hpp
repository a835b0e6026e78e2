#pragma once

#include <filesystem>
#include <stop_token>

namespace auren {

// The check a Whisper model file passes before it is installed: whisper.cpp
// loads it, its vocabulary holds the special tokens decoding needs and the
// blank whisper.cpp looks up by its text (a vocabulary kept in GPT-2's
// character form loads, then aborts the first decode), and it transcribes a
// second of silence. Throws AurenError (unavailable) naming what is wrong; a
// stop of `token` before the transcription is a CancellationError.
namespace WhisperModelLoadCheck {

void check(const std::filesystem::path& modelFile, std::stop_token token = {});

}  // namespace WhisperModelLoadCheck

}  // namespace auren
