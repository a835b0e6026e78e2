/*
 * Logs one phrase and one message through a made reporter and checks that the capture holds a
 * single notice line.
 */
#include "AurenMeeting/Live/Launch/LoggingReporter.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"

namespace auren {
namespace LoggingReporterTests {

TEST(LoggingReporter, SendsNotesToTheLogAsPrivateTextAndDropsPhrases) {
    LogCapture log;
    const RecordingReporter reporter = LoggingReporter::make();
    reporter.phrase(TranscriptSegment{}, "mic");
    reporter.message("Recording to /home/ada/Sessions/standup.auren");
    // The assertion stops the test here on an empty log, because the next line indexes the first
    // entry.
    ASSERT_EQ(log.lines().size(), 1u);
    const LogLine& line = log.lines()[0];
    EXPECT_EQ(line.subsystem, "ca.tavaro.auren.app");
    EXPECT_EQ(line.category, "recorder");
    EXPECT_EQ(line.level, LogLevel::notice);
    EXPECT_EQ(line.format, "%{private}s");
}

}  // namespace LoggingReporterTests
}  // namespace auren
