/*
 * Reads part files from disk and checks the single buffer that comes back, or the io error when a
 * part cannot be decoded whole.
 */
#include "AurenContent/ReadingPlayback/ReadPart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "ReadingPlayback/ReadingPartFiles.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadPartTests {

TEST(ReadPart, AWholePartFileIsDecodedInTheStandardFormatAtItsOwnRate) {
    testsupport::TemporaryFolder folder;
    const auto url = folder / "part0001.caf";
    ReadingPartFiles::writeMarkedPart(url, 2, 3000, 16000);
    const ReadPart part = readPart(url);
    ASSERT_NE(part.buffer, nullptr);
    EXPECT_EQ(part.buffer->format(), AudioFormat::standard(16000, 1));
    ASSERT_EQ(part.buffer->frameLength(), 3000);
    // Exact equality is fair because marked samples are whole 32768ths: part 2 starts at (8000 +
    // 1) / 32768 and frame 2999 is 11000 / 32768.
    const auto samples = part.buffer->floatPlane(0);
    EXPECT_EQ(samples[0], ReadingPartFiles::markedSample(2, 0));
    EXPECT_EQ(samples[2999], ReadingPartFiles::markedSample(2, 2999));
}

TEST(ReadPart, APartThatCannotBeDecodedWholeIsRefusedWithItsFileName) {
    struct Case {
        std::string name;
        std::string file;
        std::string message;  // the start of the sentence
    };
    const std::vector<Case> cases{
        {"missing", "gone.caf", "The part gone.caf could not be opened: "},
        {"more frames than a buffer holds", "long.caf", "The part long.caf is too long to play."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testsupport::TemporaryFolder folder;
        const auto url = folder / testCase.file;
        // Only the overlong case needs a file; gone.caf stays absent from the fresh folder, so the
        // opening itself fails.
        if (testCase.file == "long.caf") ReadingPartFiles::writeOverlongPart(url);
        try {
            readPart(url);
            // Without this a read that throws nothing would pass unnoticed.
            ADD_FAILURE() << "the part was read";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::io);
            // Searching back from position 0 can match only at the very start, so the reason after
            // the colon may vary by system.
            EXPECT_EQ(std::string(error.what()).rfind(testCase.message, 0), 0U) << error.what();
        }
    }
}

}  // namespace ReadPartTests
}  // namespace auren
