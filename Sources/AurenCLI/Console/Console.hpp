#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

// The tool's only way to print. Results, listings and --json documents go to
// standard output and nothing else does; notes, warnings, progress and
// interrupt notices go to standard error. Every write of the process is
// serialised by one lock, so lines from the main thread, the signal watcher
// and worker threads never mix inside a line. Nothing is buffered here: each
// call is one write of its whole text, taken under the lock; a failed write
// (a closed or broken stream) never ends the process. A failed write to
// standard output is remembered (outputFailure) and every later write there
// is skipped: the command tree ends the command with it.
namespace auren::Console {

enum class Stream { output, error };

// Writes `text` exactly as given (it ends with its own line feed) to the
// stream. The argument parser's help, version and error texts go out this way.
void write(std::string_view text, Stream stream);

// The error number of the first write to standard output that failed
// (EPIPE when its reader has gone, ENOSPC, EIO, ...); none while every write
// went through. Safe from any thread.
std::optional<int> outputFailure();

// One line on standard output / standard error, followed by a line feed. A
// text of several lines is one string with embedded line feeds.
void out(std::string_view line);
void err(std::string_view line);

// The value as one pretty JSON document (sorted keys, "/" unescaped, ISO 8601
// dates) and a line feed on standard output. An encoding error is thrown and
// nothing is written.
void json(const nlohmann::json& value);

template <class T>
void json(const T& value) {
    json(nlohmann::json(value));
}

// "[hh:mm:ss track] text": the start (negative or not a number counts as 0,
// fractions dropped, hours not wrapped; more than 10^9 seconds counts as
// 10^9), the track given or else the segment's own, and the text trimmed of
// white space and line breaks. Without a track the bracket closes after the
// seconds.
std::string segmentLine(const TranscriptSegment& segment, const std::optional<std::string>& track);

// segmentLine on standard output.
void segment(const TranscriptSegment& segment, const std::optional<std::string>& track = std::nullopt);

}  // namespace auren::Console
