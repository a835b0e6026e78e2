#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "AurenDiarization/RenderedCAFLayout.hpp"
#include "AurenStorage/Files/CAFLayout.hpp"
#include "DiarizationTestSupport.hpp"

namespace auren {
namespace RenderedCAFLayoutTests {

using namespace auren::testsupport;

constexpr std::size_t dataSizeOffset = 8 + 12 + 32 + 4;  // the data chunk's size

// Leaves the stack below the caller full of bytes no constructor writes, so a
// layout made there afterwards shows any member its constructor missed.
[[gnu::noinline]] void dirtyTheStack() {
    volatile unsigned char bytes[64 * 1024];
    for (auto& byte : bytes) byte = 0xA5;
}

[[gnu::noinline]] std::optional<CAFLayout> chunkLayout(const std::string& head) {
    dirtyTheStack();
    return CAFLayout::parse(head);
}

// The diarizer's reader and the chunk repair's parser live in one program
// (the tool, and this test binary): each keeps its own type, and each reads
// the same open file the way its own callers need.
TEST(RenderedCAFLayout, ReadsBesideTheChunkFileLayoutOfTheSameOpenFile) {
    TemporaryFolder folder;
    const fs::path track = folder / "mic.caf";
    writeRenderedTrack(track, {1, 2, 3});
    std::string bytes = readFile(track);
    for (std::size_t i = 0; i < 8; ++i) bytes[dataSizeOffset + i] = '\xff';  // the size a stopped writer leaves

    const RenderedCAFLayout rendered = RenderedCAFLayout::read(bytes, track.string());
    EXPECT_EQ(rendered.sampleRate, 16000);
    EXPECT_EQ(rendered.channelsPerFrame, 1u);
    EXPECT_EQ(rendered.bitsPerChannel, 16u);
    EXPECT_EQ(rendered.dataOffset, Int16CAFWriter::headerBytes);
    EXPECT_EQ(rendered.checkedSampleCount(static_cast<std::int64_t>(bytes.size()), track.string()), 3);

    const std::optional<CAFLayout> chunk = chunkLayout(bytes);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, (CAFLayout{16000, 1, 2, static_cast<std::int64_t>(dataSizeOffset),
                                 Int16CAFWriter::headerBytes, std::nullopt}));
    EXPECT_FALSE(chunk->claimsMoreThan(static_cast<std::int64_t>(bytes.size())));
}

}  // namespace RenderedCAFLayoutTests
}  // namespace auren
