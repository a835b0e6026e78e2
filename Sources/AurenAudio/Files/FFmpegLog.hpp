#pragma once

namespace auren {

// FFmpeg's own log lines ("[mp3float @ 0x...] Could not update
// timestamps...") go to our log, category "ffmpeg", instead of standard
// error: errors as errors, warnings as notices, the rest as debug lines, all
// quiet unless AUREN_LOG=1. The hook is FFmpeg's one process-wide log
// callback; every place that opens FFmpeg calls `route()` first, and only
// the first call installs it.
namespace FFmpegLog {

void route();

}  // namespace FFmpegLog

}  // namespace auren
