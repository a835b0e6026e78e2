/*
 * Drives DescriptorChunkFile against real files in a temporary folder and reads the finished CAF
 * back from disk. A test opens a descriptor and hands it to the file object, which from then on is
 * responsible for closing it, even when its constructor throws. Frames go in through write, and
 * close then returns the rate, channel count and frame count the file declares; a write or close
 * after that throws "Missing audio writer." Failures are staged by swapping single functions in
 * the SystemCalls table for lambdas that count, cut short or refuse the call.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <vector>

#include "AurenAudio/Recording/DescriptorChunkFile.hpp"
#include "AurenAudio/Values/PCM16.hpp"
#include "AurenAudio/Values/PCMConversion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AudioTestSupport.hpp"
#include "CAFInspection.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DescriptorChunkFileTests {

using testsupport::messageOf;

using testsupport::TemporaryFolder;

// O_EXCL makes a second creation of the same name in one folder fail, so tests that need several
// files pass distinct names. The file is opened for reading as well as writing because closing a
// chunk reads it back through the same descriptor.
int createFile(const TemporaryFolder& folder, const std::string& name = "000001.caf") {
    const int fd = ::open((folder / name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("open failed");
    return fd;
}

// The frame count follows from the channel count: six values over two channels make three frames.
// The rate has to match the format of the file under test, or the write is refused with -50.
PCMBuffer bufferOf(std::vector<float> interleaved, int channels, double rate = 48000) {
    return PCMConversion::makeBuffer(PCMFrame(std::move(interleaved), rate, channels, 0));
}

// The live calls, counting what tests need to see.
struct CountingCalls {
    // Keyed by descriptor number. Indexing a descriptor that was never closed yields 0, so an
    // expected 1 catches a leak as well as a double close.
    std::map<int, int> closes;
    int preadCalls = 0;
    int interruptedReads = 0;

    // The lambdas capture this, so the CountingCalls must outlive every file that uses the
    // returned table. The tests declare it before the file, which makes it the later of the two to
    // be destroyed.
    DescriptorChunkFile::SystemCalls calls() {
        auto calls = DescriptorChunkFile::SystemCalls::live();
        calls.close = [this](int fd) {
            ++closes[fd];
            return ::close(fd);
        };
        // Copied out before the member is replaced; calling calls.pread from inside the new lambda
        // would not reach the live function.
        auto pread = calls.pread;
        calls.pread = [this, pread](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
            // Every other read is interrupted by a signal first.
            if (++preadCalls % 2 == 1) {
                // The count rises before it is tested, so call 1 fails, call 2 reads, call 3
                // fails. A reader that tries again after EINTR gets through on the next call,
                // while one that gives up never sees any bytes.
                ++interruptedReads;
                errno = EINTR;
                return -1;
            }
            return pread(fd, buffer, count, offset);
        };
        return calls;
    }
};

TEST(DescriptorChunkFile, WritesLittleEndianSixteenBitCAFAndReportsWhatTheFileDeclares) {
    TemporaryFolder folder;
    CountingCalls counting;
    const int fd = createFile(folder);
    DescriptorChunkFile file(fd, *AudioFormat::standard(48000, 2), counting.calls());
    // Six samples over two channels are three frames, and the next write adds one, which gives the
    // four frames declared at close.
    file.write(bufferOf({0.5F, -0.5F, 1.0F, -1.0F, 0.25F, 2.0F}, 2));
    file.write(bufferOf({0.0F, 0.1F}, 2));
    EXPECT_EQ(file.close(), (DescriptorChunkFile::Declared{48000, 2, 4}));
    EXPECT_GT(counting.interruptedReads, 0);  // the read-back retried them
    // Checked while the file object is still alive, so the one close counted here comes from
    // close() and not from the destructor.
    EXPECT_EQ(counting.closes[fd], 1);

    const auto caf = testsupport::inspectCAF(testsupport::readFile(folder / "000001.caf"));
    EXPECT_EQ(caf.fileType, "caff");
    EXPECT_EQ(caf.formatID, "lpcm");
    EXPECT_EQ(caf.sampleRate, 48000);
    EXPECT_EQ(caf.bitsPerChannel, 16U);
    EXPECT_EQ(caf.bytesPerPacket, 4U);
    EXPECT_EQ(caf.framesPerPacket, 1U);
    EXPECT_EQ(caf.channelsPerFrame, 2U);
    EXPECT_EQ(caf.formatFlags, 2U);  // little-endian integers, not float
    // Samples scale by 32768: 0.5 gives 16384 and 0.25 gives 8192. 1.0 would give 32768, one more
    // than 16 bits hold, so it clamps to 32767, as does 2.0, while -1.0 fits exactly as -32768.
    EXPECT_EQ(caf.samples, (std::vector<std::int16_t>{16384, -16384, 32767, -32768, 8192, 32767, 0,
                                                      PCM16::fromFloat(0.1F)}));
    EXPECT_EQ(testsupport::permissionsOf(folder / "000001.caf"), 0600U);
}

TEST(DescriptorChunkFile, AFrameIsWrittenAsTheBytesOfItsBuffer) {
    // Values on and around every rounding edge of the 16-bit rule, in runs
    // long enough for its wide loops and their tails.
    const std::vector<float> values{0.5F,  -0.5F, 1.0F, -1.0F,          2.0F,     -7.0F,       0.1F,
                                    -0.1F, 0.0F,  -0.0F, 1.0F / 65536, -1.5F / 65536, 0.99999F,
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        TemporaryFolder folder;
        std::vector<float> interleaved;
        for (std::size_t i = 0; i < 41 * static_cast<std::size_t>(channels); ++i) {
            // Seven shares no factor with the 15 values, so any 15 samples in a row draw on each
            // value once.
            interleaved.push_back(values[(i * 7) % values.size()] * (i % 3 == 0 ? 1.0F : 0.75F));
        }
        DescriptorChunkFile asFrame(createFile(folder, "frame.caf"), *AudioFormat::standard(48000, channels));
        asFrame.write(PCMFrame(interleaved, 48000, channels, 0));
        // A second write of a single frame follows the 41, so appending is compared too and the
        // declared count becomes 42.
        asFrame.write(PCMFrame(std::vector<float>(interleaved.begin(), interleaved.begin() + channels), 48000,
                               channels, 0));
        EXPECT_EQ(asFrame.close(), (DescriptorChunkFile::Declared{48000, channels, 42}));
        DescriptorChunkFile asBuffer(createFile(folder, "buffer.caf"), *AudioFormat::standard(48000, channels));
        asBuffer.write(bufferOf(interleaved, channels));
        asBuffer.write(bufferOf(std::vector<float>(interleaved.begin(), interleaved.begin() + channels), channels));
        asBuffer.close();
        EXPECT_EQ(testsupport::readFile(folder / "frame.caf"), testsupport::readFile(folder / "buffer.caf"));
    }
    TemporaryFolder folder;
    DescriptorChunkFile file(createFile(folder), *AudioFormat::standard(48000, 1));
    // The first write has the wrong channel count and the next the wrong rate. Neither adds
    // anything or ends the file: the close below still succeeds and reports zero frames.
    EXPECT_EQ(messageOf([&] { file.write(PCMFrame(std::vector<float>{0.0F, 0.0F}, 48000, 2, 0)); }),
              "Cannot write an audio chunk (-50).");
    EXPECT_EQ(messageOf([&] { file.write(PCMFrame(std::vector<float>{0.0F}, 44100, 1, 0)); }),
              "Cannot write an audio chunk (-50).");
    EXPECT_EQ(file.close().frames, 0);
    EXPECT_EQ(messageOf([&] { file.write(PCMFrame(std::vector<float>{0.0F}, 48000, 1, 0)); }),
              "Missing audio writer.");
}

TEST(DescriptorChunkFile, ClosingAfterOneAndAHalfSecondsReportsEveryFrame) {
    TemporaryFolder folder;
    DescriptorChunkFile file(createFile(folder), *AudioFormat::standard(48000, 1));
    // Fifteen writes of 4800 frames are 72000 frames, or 1.5 seconds at 48 kHz.
    for (int i = 0; i < 15; ++i) file.write(bufferOf(std::vector<float>(4800, 0.125F), 1));
    EXPECT_EQ(file.close(), (DescriptorChunkFile::Declared{48000, 1, 72000}));
    EXPECT_EQ(messageOf([&] { file.close(); }), "Missing audio writer.");
    EXPECT_EQ(messageOf([&] { file.write(bufferOf({0.0F}, 1)); }), "Missing audio writer.");
}

TEST(DescriptorChunkFile, FailuresAreReportedAndTheDescriptorIsClosedOnce) {
    TemporaryFolder folder;
    {
        SCOPED_TRACE("a format the file cannot hold");
        CountingCalls counting;
        const int fd = createFile(folder, "a.caf");
        // A rate with a fraction is refused. No destructor runs for an object whose constructor
        // threw, so the descriptor has to be released on the way out of the constructor.
        EXPECT_EQ(messageOf([&] { DescriptorChunkFile(fd, *AudioFormat::standard(44100.5, 1), counting.calls()); }),
                  "Cannot start an audio chunk (-50).");
        EXPECT_EQ(counting.closes[fd], 1);
    }
    {
        SCOPED_TRACE("a disk that stops taking bytes");
        auto calls = DescriptorChunkFile::SystemCalls::live();
        // 4196 bytes, deliberately not a round block: a write of 4096 bytes at offset 4096 is cut
        // to 100, and the next one, at 4196, makes no progress.
        off_t limit = 4096 + 100;
        calls.pwrite = [&limit](int fd, const void* buffer, std::size_t count, off_t offset) -> ssize_t {
            // A writer that loops until all its bytes are taken would spin forever on this result
            // unless it treats zero as a failure.
            if (offset >= limit) return 0;  // no progress, no error
            return ::pwrite(fd, buffer, std::min<std::size_t>(count, static_cast<std::size_t>(limit - offset)), offset);
        };
        DescriptorChunkFile file(createFile(folder, "b.caf"), *AudioFormat::standard(48000, 1), calls);
        // 48000 mono frames need 96000 bytes, far past the limit, so the failure shows up in this
        // write and not at close.
        const std::string message = messageOf([&] { file.write(bufferOf(std::vector<float>(48000, 0.5F), 1)); });
        EXPECT_TRUE(message.starts_with("Cannot write an audio chunk (")) << message;
        // What reached the disk stops where the disk did.
        EXPECT_LE(std::filesystem::file_size(folder / "b.caf"), static_cast<std::uintmax_t>(limit));
    }
    {
        SCOPED_TRACE("a flush that fails");
        CountingCalls counting;
        auto calls = counting.calls();
        // Stays -1 if fsync is never called, which makes the comparison at the end of this block
        // fail, since the read count cannot be negative.
        int readsAfterSync = -1;
        calls.fsync = [&](int) {
            readsAfterSync = counting.preadCalls;
            errno = EIO;
            return -1;
        };
        const int fd = createFile(folder, "c.caf");
        DescriptorChunkFile file(fd, *AudioFormat::standard(48000, 1), calls);
        file.write(bufferOf(std::vector<float>(480, 0.5F), 1));
        EXPECT_EQ(messageOf([&] { file.close(); }), "Cannot save an audio chunk: Input/output error.");
        EXPECT_EQ(counting.closes[fd], 1);
        EXPECT_EQ(counting.preadCalls, readsAfterSync);  // no read-back
    }
    {
        SCOPED_TRACE("a buffer in another format");
        DescriptorChunkFile file(createFile(folder, "d.caf"), *AudioFormat::standard(48000, 1));
        EXPECT_EQ(messageOf([&] { file.write(bufferOf({0.0F, 0.0F}, 2)); }), "Cannot write an audio chunk (-50).");
        EXPECT_EQ(file.close().frames, 0);
    }
}

// A write the library does not number says the system's reason, never "(-1)".
TEST(DescriptorChunkFile, AWriteThatFallsShortSaysWhy) {
    TemporaryFolder folder;
    const struct {
        const char* name;
        int error;  // the failing write's errno; 0: it makes no progress without one
        std::string message;
    } cases[] = {
        {"a full disk", ENOSPC, "Cannot write an audio chunk (No space left on device)."},
        {"a failing disk", EIO, "Cannot write an audio chunk (Input/output error)."},
        {"no progress", 0, "Cannot write an audio chunk (the file took no more bytes)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = DescriptorChunkFile::SystemCalls::live();
        // Being constexpr, the limit can be used in the lambda without a capture; only the case
        // itself is captured, by reference, and it outlives the file built in the same iteration.
        constexpr off_t limit = 4096 + 100;
        calls.pwrite = [&c](int fd, const void* buffer, std::size_t count, off_t offset) -> ssize_t {
            if (offset >= limit) {
                if (c.error == 0) return 0;
                errno = c.error;
                return -1;
            }
            return ::pwrite(fd, buffer, std::min<std::size_t>(count, static_cast<std::size_t>(limit - offset)), offset);
        };
        DescriptorChunkFile file(createFile(folder, std::string(c.name) + ".caf"), *AudioFormat::standard(48000, 1),
                                 calls);
        // The whole text is compared, so the reason must come from the failing write's errno, or
        // from the lack of progress when there was none.
        EXPECT_EQ(messageOf([&] { file.write(bufferOf(std::vector<float>(48000, 0.5F), 1)); }), c.message);
    }
}

TEST(DescriptorChunkFile, AnAbandonedFileClosesItsDescriptorAndStaysOnDisk) {
    TemporaryFolder folder;
    CountingCalls counting;
    const int fd = createFile(folder);
    {
        // Leaving this scope without calling close() makes the destructor release the descriptor.
        // The counter sits outside the scope so that it can still be read afterwards.
        DescriptorChunkFile file(fd, *AudioFormat::standard(16000, 1), counting.calls());
        file.write(bufferOf(std::vector<float>(1600, 0.5F), 1, 16000));
    }
    EXPECT_EQ(counting.closes[fd], 1);
    EXPECT_TRUE(testsupport::entryExists(folder / "000001.caf"));
}

}  // namespace DescriptorChunkFileTests
}  // namespace auren
