/*
 * Checks how audio-deleted.json is read. AudioDeletedRecord::read returns nothing when there is no
 * record and throws when one cannot be used, while isDeleted turns an unusable record into false
 * with a log message. A record from a newer version is the exception: there isDeleted throws as
 * well. The cases write one file after another into the same session folder and ask both methods.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioDeletedRecordTests {

using namespace auren::testsupport;

const std::string sessionID = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";

TEST(AudioDeletedRecord, ReadingChecksContentAndSession) {
    TemporaryFolder root;
    const auto session = root.path();
    EXPECT_EQ(AudioDeletedRecord::read(session, sessionID, testsupport::testEnv()), std::nullopt);
    EXPECT_FALSE(AudioDeletedRecord::isDeleted(session, sessionID, testsupport::testEnv()));

    const std::string date = R"("deletedAt":"2024-05-01T10:00:00Z")";
    // Adds the members that stay valid throughout, so a case differs just in the fields it names.
    const auto text = [&](const std::string& fields) {
        return "{" + date + ",\"schemaVersion\":1," + fields + "}";
    };
    const auto damaged = AurenError::invalidInput("audio-deleted.json is damaged or was not written by Murmel.");
    const struct {
        std::string file;
        std::optional<AurenError> expected;  // nothing: the record is usable
    } cases[] = {
        {text(R"("chunkCount":2,"seconds":0,"sessionID":")" + sessionID + "\""), std::nullopt},
        {text(R"("chunkCount":0,"seconds":-0.0)"), std::nullopt},
        {text(R"("chunkCount":2,"seconds":-1)"), damaged},
        {text(R"("chunkCount":-1,"seconds":3)"), damaged},
        {text(R"("chunkCount":1,"seconds":1e999)"), damaged},
        {text(R"("chunkCount":1,"seconds":3,"sessionID":"OTHER")"),
         AurenError::invalidInput("audio-deleted.json belongs to another session.")},
        {text(R"("chunkCount":1,"seconds":"3")"),
         AurenError::invalidInput("audio-deleted.json is damaged or was not written by Murmel (seconds: expected a number).")},
    };
    for (const auto& c : cases) {
        writeFile(SessionPaths::audioDeleted(session), c.file);
        // New for each case, so messages of earlier cases are not counted.
        LogCapture log;
        const auto error = errorOf([&] { AudioDeletedRecord::read(session, sessionID, testsupport::testEnv()); });
        if (c.expected) {
            // Has to be an ASSERT, because the lines below dereference the error.
            ASSERT_TRUE(error) << c.file;
            EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput) << c.file;
            // A number too large for a double may already fail the decoding.
            if (c.file.find("1e999") == std::string::npos) {
                EXPECT_EQ(error, c.expected) << error->what();
            }
            EXPECT_FALSE(AudioDeletedRecord::isDeleted(session, sessionID, testsupport::testEnv())) << c.file;
            // The capture spans both calls above, yet exactly one message is expected, so a record
            // is not reported twice.
            EXPECT_EQ(log.messages("storage"),
                      std::vector<std::string>{"audio-deleted.json is unusable and ignored: " + std::string(error->what())});
        } else {
            EXPECT_FALSE(error) << c.file;
            EXPECT_TRUE(AudioDeletedRecord::isDeleted(session, sessionID, testsupport::testEnv())) << c.file;
            // A usable record is read without a word in the log.
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // A record of another session is fine when either ID is unknown.
    writeFile(SessionPaths::audioDeleted(session), text(R"("chunkCount":1,"seconds":3,"sessionID":"OTHER")"));
    // The same record is refused in the table above, where the session's ID is known.
    EXPECT_TRUE(AudioDeletedRecord::isDeleted(session, std::nullopt, testsupport::testEnv()));

    // A newer record makes the answer unknowable.
    writeFile(SessionPaths::audioDeleted(session), R"({"schemaVersion":2})");
    // Answering false here would claim that the audio was not deleted, which cannot be known from
    // a record in an unknown format.
    EXPECT_EQ(errorOf([&] { AudioDeletedRecord::isDeleted(session, sessionID, testsupport::testEnv()); }),
              AurenError::unavailable(
                  "audio-deleted.json was written by a newer version of Murmel; update Murmel to read it."));
}

}  // namespace AudioDeletedRecordTests
}  // namespace auren
