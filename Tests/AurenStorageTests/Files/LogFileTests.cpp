#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/LogFile.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LogFileTests {

using namespace auren::testsupport;

const Date at = dateFromUnixSeconds(1'700'000'000);  // 2023-11-14T22:13:20Z

// The lines logged on any thread while the file is bound reach it, redacted
// as on standard error unless AUREN_LOG_PRIVATE=1, one logged line to one line
// of the file; debug lines and lines after the binding ended do not.
TEST(LogFile, TakesTheProcesssLinesWhileBoundRedactedAndOneToALine) {
    struct Case {
        const char* name;
        std::optional<std::string> revealPrivate;
        std::string expected;
    };
    const Case cases[] = {
        {"private redacted", std::nullopt,
         "2023-11-14T22:13:20Z ca.tavaro.auren.app [recorder] notice: Session S1 started recording (mic)\n"
         "2023-11-14T22:13:20Z ca.tavaro.auren.app [storage] error: Cannot save <private>: disk full\\nreally\n"},
        {"private shown", "1",
         "2023-11-14T22:13:20Z ca.tavaro.auren.app [recorder] notice: Session S1 started recording (mic)\n"
         "2023-11-14T22:13:20Z ca.tavaro.auren.app [storage] error: Cannot save Ada's meeting: disk full\\nreally\n"},
    };
    const Log recorder("recorder");
    const Log storage("storage");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvironmentScope reveal("AUREN_LOG_PRIVATE", c.revealPrivate);
        const EnvironmentScope quiet("AUREN_LOG", std::nullopt);
        TemporaryFolder root;
        const auto url = root / "state" / "Logs" / "recorder-S1.log";
        {
            const ProcessLogSink::Binding binding(std::make_shared<LogFile>(url, [] { return at; }, testsupport::testEnv()));
            EXPECT_EQ(readFile(url), "");  // there from the start
            recorder.notice("Session %{public}s started recording (%{public}s)", {"S1", "mic"});
            recorder.debug("Session %{public}s: a detail", {"S1"});
            std::jthread worker([&] {
                storage.error("Cannot save %{private}s: %{public}s", {"Ada's meeting", "disk full\nreally"});
            });
        }
        recorder.notice("Session %{public}s stopped capture (%{public}s)", {"S1", "signal"});
        EXPECT_EQ(readFile(url), c.expected);
        EXPECT_EQ(permissionsOf(url), 0600u);
        EXPECT_EQ(permissionsOf(url.parent_path()), 0700u);
        EXPECT_EQ(permissionsOf(url.parent_path().parent_path()), 0700u);
    }
}

// A log file that exists already is appended to, as the recorder's own
// output may be there before the recording's lines.
TEST(LogFile, AppendsToTheFileThatIsThere) {
    TemporaryFolder root;
    const auto url = root / "recorder-S1.log";
    writeFile(url, "Recording S1: Meeting\n");
    {
        const ProcessLogSink::Binding binding(std::make_shared<LogFile>(url, [] { return at; }, testsupport::testEnv()));
        Log("recorder").error("Session %{public}s failed to start capture", {"S1"});
    }
    EXPECT_EQ(readFile(url), "Recording S1: Meeting\n"
                             "2023-11-14T22:13:20Z ca.tavaro.auren.app [recorder] error: Session S1 failed to start "
                             "capture\n");
}

}  // namespace LogFileTests
}  // namespace auren
