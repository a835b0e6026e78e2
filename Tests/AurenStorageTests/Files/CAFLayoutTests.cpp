/*
 * Builds CAF file heads as byte strings and checks what CAFLayout takes from them, so no audio
 * file is needed. The helpers nest: numbers become big-endian bytes, chunks put a type and a
 * stated size before a body, and the description fills the first chunk. The first two tests cover
 * heads that parse and heads that are refused. The last one starts from a finished layout and
 * compares its claimed audio bytes with a file length to decide on a repair.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "AurenStorage/Files/CAFLayout.hpp"

namespace auren {
namespace CAFLayoutTests {

// Writes the low `width` bytes of the value, highest first. With width 2 the shifts are 8 and 0,
// so 1 becomes the bytes 00 01.
std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

// The size is written as given and not measured from the body, so a test can claim bytes that do
// not follow. A size of -1 becomes eight 0xff bytes.
std::string chunk(const std::string& type, std::int64_t size, const std::string& body = {}) {
    return type + bigEndian(static_cast<std::uint64_t>(size), 8) + body;
}

// The body is 8 bytes of rate, 4 of format and five 4-byte numbers, which makes the stated 32 only
// if the format has four characters.
std::string description(double rate, const std::string& format, std::uint32_t bytesPerPacket,
                        std::uint32_t framesPerPacket, std::uint32_t channels, std::uint32_t bits) {
    return chunk("desc", 32,
                 bigEndian(std::bit_cast<std::uint64_t>(rate), 8) + format + bigEndian(2, 4) +
                     bigEndian(bytesPerPacket, 4) + bigEndian(framesPerPacket, 4) + bigEndian(channels, 4) +
                     bigEndian(bits, 4));
}

const std::string fileHeader = std::string("caff") + bigEndian(1, 2) + bigEndian(0, 2);
const std::string stereo16 = description(48000, "lpcm", 4, 1, 2, 16);

TEST(CAFLayout, FindsTheDataChunkPastOtherChunks) {
    // caff(8) desc(12+32) free(12+20) data header(12) edit count(4)
    const std::string head = fileHeader + stereo16 + chunk("free", 20, std::string(20, '\0')) +
                             chunk("data", 4 + 400, bigEndian(0, 4));
    // The head stops after the edit count: the 400 audio bytes are claimed by the chunk size but
    // need not be present for parsing.
    const auto layout = CAFLayout::parse(head);
    ASSERT_TRUE(layout);
    // The data chunk starts at 8 + 44 + 32 = 84. Its size field follows the 4-byte type, at 88,
    // and the audio follows type, size and edit count, at 100. The claimed 404 bytes less the 4 of
    // the edit count leave 400.
    EXPECT_EQ(*layout, (CAFLayout{48000, 2, 4, 8 + 44 + 32 + 4, 8 + 44 + 32 + 16, 400}));
    // A data size of -1 is accepted and leaves the claimed bytes empty. The edit count is not in
    // this head, yet the audio offset still makes room for it.
    const auto unknown = CAFLayout::parse(fileHeader + stereo16 + chunk("data", -1));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->claimedAudioBytes, std::nullopt);
    EXPECT_EQ(unknown->audioOffset, 8 + 44 + 16);
}

TEST(CAFLayout, RefusesWhatIsNotLinearPCMWithItsDataChunkInTheHead) {
    const std::string data = chunk("data", 4, bigEndian(0, 4));
    // Each head spoils one point of an otherwise good one. In "data chunk past the head" the free
    // chunk claims 100 bytes that are not there, and the last head keeps 40 of its 52 bytes.
    const std::vector<std::pair<std::string, std::string>> heads{
        {"not caff", "riff" + fileHeader.substr(4) + stereo16 + data},
        {"version 2", std::string("caff") + bigEndian(2, 2) + bigEndian(0, 2) + stereo16 + data},
        {"description not first", fileHeader + chunk("free", 0) + stereo16 + data},
        {"compressed", fileHeader + description(48000, "aac ", 0, 1024, 2, 0) + data},
        {"packet size not the frame", fileHeader + description(48000, "lpcm", 3, 1, 2, 16) + data},
        {"no rate", fileHeader + description(0, "lpcm", 4, 1, 2, 16) + data},
        {"data smaller than its edit count", fileHeader + stereo16 + chunk("data", 3)},
        {"another chunk of unknown size", fileHeader + stereo16 + chunk("free", -1) + data},
        {"data chunk past the head", fileHeader + stereo16 + chunk("free", 100)},
        {"cut in the description", (fileHeader + stereo16).substr(0, 40)},
    };
    for (const auto& [name, head] : heads) EXPECT_FALSE(CAFLayout::parse(head)) << name;
}

TEST(CAFLayout, RepairsAHeaderThatClaimsFewerWholeFramesThanTheFileHolds) {
    // Stereo 16-bit: 4 bytes a frame, audio from byte 100.
    const auto layout = [](std::optional<std::int64_t> claimed) { return CAFLayout{48000, 2, 4, 84, 100, claimed}; };
    struct Case {
        const char* name;
        std::optional<std::int64_t> claimed;
        std::int64_t fileLength;
        std::optional<CAFLayout::Repair> repair;
    };
    // A repair counts whole frames only: 4003 bytes after offset 100 hold 1000 frames, so the
    // chunk size becomes 4 + 4000 and the file ends at 4100. The last two values are the frames
    // claimed and the frames held, so 400 claimed bytes give 100. When both counts agree, torn
    // bytes alone cause no repair.
    const std::vector<Case> cases{
        {"open: claims none", 0, 100 + 4000, CAFLayout::Repair{4004, 4100, 0, 1000}},
        {"torn last frame dropped", 0, 100 + 4003, CAFLayout::Repair{4004, 4100, 0, 1000}},
        {"flushed part way", 400, 100 + 4000, CAFLayout::Repair{4004, 4100, 100, 1000}},
        {"size unknown", std::nullopt, 100 + 4002, CAFLayout::Repair{4004, 4100, 0, 1000}},
        {"finished", 4000, 100 + 4000, std::nullopt},
        {"finished, torn bytes after", 4000, 100 + 4003, std::nullopt},
        {"claims more than it holds", 4004, 100 + 4000, std::nullopt},
        {"no whole frame", 0, 100 + 3, std::nullopt},
        {"cut before the audio", 0, 90, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(layout(test.claimed).repairFor(test.fileLength), test.repair) << test.name;
        // A file of 90 bytes ends before the audio offset, so it counts as claiming too much even
        // with zero audio bytes claimed.
        const bool more = std::string(test.name) == "claims more than it holds" || std::string(test.name) == "cut before the audio";
        EXPECT_EQ(layout(test.claimed).claimsMoreThan(test.fileLength), more) << test.name;
    }
}

}  // namespace CAFLayoutTests
}  // namespace auren
