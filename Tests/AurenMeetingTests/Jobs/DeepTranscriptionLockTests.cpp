/*
 * Checks how the state of a deep transcription lock file is read while another process holds it
 * and while nobody does. Each case writes the record into a temporary file first and then, where
 * the lock should be held, starts a child process on that file. The lock alone decides between
 * held and free; the file's text only tells who the holder is.
 */
#include "AurenMeeting/Jobs/DeepTranscriptionLock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DeepTranscriptionLockTests {

using DeepTranscriptionLock::Holder;
using DeepTranscriptionLock::State;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

// These values must match the JSON in the table below; only the kind varies.
Holder holder(std::optional<std::string> kind) { return Holder{4242, "A1B2", true, std::move(kind)}; }

TEST(DeepTranscriptionLock, AHeldLockGivesItsRecordedHolder) {
    struct Case {
        std::string name;
        std::string contents;
        State expected;
    };
    // An unreadable record still counts as held, with no holder named. In the last case 4096
    // spaces use up the whole read, so the valid record after them goes unseen.
    const Case cases[] = {
        {"summary", R"({"force":true,"kind":"summary","pid":4242,"sessionID":"A1B2"})",
         State::heldBy(holder("summary"))},
        {"final transcript (no kind)", R"({"force":true,"pid":4242,"sessionID":"A1B2"})",
         State::heldBy(holder(std::nullopt))},
        {"empty file", "", State::heldBy(std::nullopt)},
        {"not a record", R"({"pid":"many"})", State::heldBy(std::nullopt)},
        // The holder's record is read from the first 4096 bytes only.
        {"record past the read limit", std::string(4096, ' ') + R"({"force":true,"pid":1,"sessionID":"X"})",
         State::heldBy(std::nullopt)},
    };
    for (const auto& c : cases) {
        TemporaryFolder support;
        const auto file = support / "deep-transcription.lock";
        writeFile(file, c.contents);
        // Must stay a named variable: the child has to outlive the check below.
        const testsupport::LockHolderProcess child(file);
        EXPECT_EQ(DeepTranscriptionLock::state(file), c.expected) << c.name;
    }
}

TEST(DeepTranscriptionLock, IsFreeWhenNobodyHoldsIt) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    EXPECT_EQ(DeepTranscriptionLock::state(file), State::free()) << "missing file";

    // The last holder's record stays behind after its release.
    writeFile(file, R"({"force":false,"pid":1,"sessionID":"X"})");
    EXPECT_EQ(DeepTranscriptionLock::state(file), State::free()) << "record without a lock";
    { const testsupport::LockHolderProcess child(file); }
    // The braces above ended the child before this check.
    EXPECT_EQ(DeepTranscriptionLock::state(file), State::free()) << "after the holder ended";

    // A link is never followed, even to a held lock.
    const testsupport::LockHolderProcess child(file);
    ASSERT_EQ(::symlink(file.c_str(), (support / "link.lock").c_str()), 0);
    EXPECT_EQ(DeepTranscriptionLock::state(support / "link.lock"), State::free()) << "symbolic link";
    // Shows that the lock was held while the link read as free.
    EXPECT_EQ(DeepTranscriptionLock::state(file), State::heldBy(Holder{1, "X", false, std::nullopt}));
}

}  // namespace DeepTranscriptionLockTests
}  // namespace auren
