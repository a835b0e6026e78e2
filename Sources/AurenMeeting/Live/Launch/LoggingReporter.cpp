/*
 * Builds a reporter whose messages go to one log object, made on the first message and shared by
 * every reporter built here.
 */
#include "AurenMeeting/Live/Launch/LoggingReporter.hpp"

#include "AurenCore/Base/Log.hpp"

namespace auren::LoggingReporter {

RecordingReporter make() {
    RecordingReporter reporter;
    reporter.onPhrase = [](const TranscriptSegment&, const std::string&) {};
    reporter.onMessage = [](const std::string& message) {
        static const Log log("recorder");
        log.notice("%{private}s", {message});
    };
    return reporter;
}

}  // namespace auren::LoggingReporter
