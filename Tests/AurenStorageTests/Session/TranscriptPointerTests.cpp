/*
 * Checks which strings are accepted as a transcript ID and what reading a pointer file gives when
 * it is absent, refused or well formed. Errors are compared whole, so their wording counts as
 * behaviour, including the display name passed as the second argument.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AurenStorage/Session/TranscriptPointer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TranscriptPointerTests {

using namespace auren::testsupport;
using namespace std::chrono;

TEST(TranscriptPointer, TranscriptIDsAreTokensOtherThanCurrent) {
    for (const char* id : {"current2", "my-current_1", "T1", "curren"}) {
        EXPECT_TRUE(TranscriptPointer::validTranscriptID(id)) << id;
    }
    // "current" is refused in whatever mix of case, but only as the whole word: "current2" and
    // "curren" pass above. The last id ends in the two UTF-8 bytes of one accented letter.
    for (const char* id : {"current", "Current", "CURRENT", "cUrReNt", "", "a b", "a.b", "a/b", "caf\xC3\xA9"}) {
        EXPECT_FALSE(TranscriptPointer::validTranscriptID(id)) << id;
    }
}

TEST(TranscriptPointer, ReadingChecksVersionAndID) {
    TemporaryFolder root;
    const auto url = root / "current.json";
    // This must run before the first write, as an absent file gives no value rather than an error.
    EXPECT_EQ(TranscriptPointer::read(url, "transcripts/current.json", testsupport::testEnv()), std::nullopt);
    const struct {
        std::string text;
        AurenError expected;
    } cases[] = {
        {R"({"schemaVersion":2,"transcriptID":"a","updatedAt":"2024-01-01T00:00:00Z"})",
         AurenError::unavailable(
             "transcripts/current.json was written by a newer version of Murmel; update Murmel to read it.")},
        {R"({"schemaVersion":1,"transcriptID":"CURRENT","updatedAt":"2024-01-01T00:00:00Z"})",
         AurenError::invalidInput("transcripts/current.json names an invalid transcript ID.")},
        {R"({"schemaVersion":1,"updatedAt":"2024-01-01T00:00:00Z"})",
         AurenError::invalidInput("transcripts/current.json is damaged or was not written by Murmel (transcriptID: missing).")},
    };
    for (const auto& c : cases) {
        writeFile(url, c.text);
        EXPECT_EQ(errorOf([&] { TranscriptPointer::read(url, "transcripts/current.json", testsupport::testEnv()); }), c.expected) << c.text;
    }
    // The unknown key is ignored, and the time is read as midnight UTC.
    writeFile(url, R"({"extra":true,"schemaVersion":1,"transcriptID":"a","updatedAt":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(TranscriptPointer::read(url, "x", testsupport::testEnv()), (TranscriptPointer{1, "a", sys_days{2024y / 1 / 1}}));
}

}  // namespace TranscriptPointerTests
}  // namespace auren
