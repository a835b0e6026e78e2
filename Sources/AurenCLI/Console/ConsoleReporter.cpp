/*
 * Routes a recording's phrases to Console::segment and its notes to Console::err; neither callback
 * captures anything, so the reporter stands alone.
 */
#include "AurenCLI/Console/ConsoleReporter.hpp"

#include "AurenCLI/Console/Console.hpp"

namespace auren {

RecordingReporter ConsoleReporter::make() {
    return RecordingReporter{
        [](const TranscriptSegment& segment, const std::string& track) { Console::segment(segment, track); },
        [](const std::string& message) { Console::err(message); },
    };
}

}  // namespace auren
