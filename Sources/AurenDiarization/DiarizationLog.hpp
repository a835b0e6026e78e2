#pragma once

#include <cstdint>
#include <exception>
#include <stop_token>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"

// What the speaker labelling code logs under and says of a failure: the
// "diarization" category, an error's type (never its message, which may name
// the user's files), and the stop check its steps make.
namespace auren::DiarizationLog {

const Log& log();

// "AurenError" for the project's errors, else the exception's type name.
std::string errorType(const std::exception& error);

// Throws CancellationError once `token` asks to stop.
void throwIfStopped(const std::stop_token& token);

// The failure a diarizer reports for `error`, logged by its type only:
// "Speaker labelling failed (<error>). " followed by `advice` (the error's
// own final full stop left out).
AurenError failed(const std::exception& error, const std::string& advice);

// Logs one diarized track: its audio, segments, clusters and time taken.
void diarized(const std::string& track, std::int64_t sampleCount, const DiarizerOutput& output);

}  // namespace auren::DiarizationLog
