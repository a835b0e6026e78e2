#pragma once

#include <exception>
#include <stop_token>
#include <string>

#include "AurenCore/Base/Log.hpp"

// What the speaker labelling code logs under and says of a failure: the
// "diarization" category, an error's type (never its message, which may name
// the user's files), and the stop check its steps make.
namespace auren::DiarizationLog {

const Log& log();

// "AurenError" for the project's errors, else the exception's type name.
std::string errorType(const std::exception& error);

// Throws CancellationError once `token` asks to stop.
void throwIfStopped(const std::stop_token& token);

}  // namespace auren::DiarizationLog
