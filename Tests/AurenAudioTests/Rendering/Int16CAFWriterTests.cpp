/*
 * Writes mono 16 kHz audio through Int16CAFWriter and checks the resulting file field by field,
 * then checks that a descriptor opened only for reading is reported. The tests open the descriptor
 * and close it themselves once the writer is done. After the writer's own close, a second close
 * does nothing but further writes throw.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "AurenAudio/Rendering/Int16CAFWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AudioTestSupport.hpp"
#include "CAFInspection.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace Int16CAFWriterTests {

using testsupport::messageOf;

using testsupport::TemporaryFolder;

PCMBuffer monoBuffer(const std::vector<float>& samples) {
    auto buffer = PCMBuffer::make(*AudioFormat::standard(16000, 1), static_cast<std::int64_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer->floatPlane(0).begin());
    // Sets how many of the allocated frames count as audio; it must match the number of samples
    // copied in.
    buffer->setFrameLength(static_cast<std::int64_t>(samples.size()));
    return std::move(*buffer);
}

TEST(Int16CAFWriter, WritesTheHeaderOfTheTableAndSamplesByTheSixteenBitRule) {
    TemporaryFolder folder;
    const int fd = ::open((folder / "out.caf").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    {
        Int16CAFWriter writer(fd, 16000);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        writer.write(monoBuffer({1.0F, -1.0F, nan, 0.5F, 0.25F}), 4);  // the fifth sample is not asked for
        writer.writeSilence(5000);  // more than one block
        // A negative count adds nothing, so the total stays 4 + 5000 = 5004.
        writer.writeSilence(-3);
        EXPECT_EQ(writer.framesWritten(), 5004);
        writer.close();
        writer.close();  // nothing the second time
        EXPECT_EQ(messageOf([&] { writer.writeSilence(1); }), "The rendered audio file is closed.");
    }
    ::close(fd);

    const std::string bytes = testsupport::readFile(folder / "out.caf");
    // Two bytes per mono sample: 5004 frames add 10008 bytes after the header.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(Int16CAFWriter::headerBytes + 2 * 5004));
    const auto caf = testsupport::inspectCAF(bytes);
    EXPECT_EQ(caf.fileType, "caff");
    EXPECT_EQ(caf.version, 1);
    EXPECT_EQ(caf.flags, 0);
    EXPECT_EQ(caf.chunkTypes, (std::vector<std::string>{"desc", "data"}));
    EXPECT_EQ(caf.descSize, 32);
    EXPECT_EQ(caf.sampleRate, 16000.0);
    EXPECT_EQ(caf.formatID, "lpcm");
    EXPECT_EQ(caf.formatFlags, 2U);
    EXPECT_EQ(caf.bytesPerPacket, 2U);
    EXPECT_EQ(caf.framesPerPacket, 1U);
    EXPECT_EQ(caf.channelsPerFrame, 1U);
    EXPECT_EQ(caf.bitsPerChannel, 16U);
    EXPECT_EQ(caf.editCount, 0U);
    // The data chunk's size includes the four-byte edit count that precedes the samples, giving
    // 10012.
    EXPECT_EQ(caf.dataSize, 4 + 2 * 5004);
    ASSERT_EQ(caf.samples.size(), 5004U);
    // Not-a-number becomes 0. The fifth value is the first silent sample; had the 0.25 been
    // written, it would be 8192.
    EXPECT_EQ(std::vector<std::int16_t>(caf.samples.begin(), caf.samples.begin() + 5),
              (std::vector<std::int16_t>{32767, -32768, 0, 16384, 0}));
}

TEST(Int16CAFWriter, ReportsADescriptorThatCannotBeWritten) {
    TemporaryFolder folder;
    testsupport::writeFile(folder / "read-only.caf", "");
    const int fd = ::open((folder / "read-only.caf").c_str(), O_RDONLY | O_CLOEXEC);
    // The constructor already fails, before any sample is offered, and the 9 is EBADF, the error
    // for writing to a read-only descriptor.
    EXPECT_EQ(messageOf([&] { Int16CAFWriter(fd, 16000); }), "Cannot start the rendered audio file (9).");
    ::close(fd);
}

}  // namespace Int16CAFWriterTests
}  // namespace auren
