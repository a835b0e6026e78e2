#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace auren {

// Where the audio of a Core Audio Format file of linear PCM lies, read from
// the bytes of its head: the format, the place of the data chunk's size and
// of its first sample frame, and the audio bytes the data chunk claims.
// Every decision about a chunk file whose writer stopped before finishing it
// is made here, without touching a file.
struct CAFLayout {
    double sampleRate = 0;
    std::int64_t channels = 0;
    std::int64_t bytesPerFrame = 0;
    std::int64_t dataSizeOffset = 0;  // the data chunk's 64-bit size field
    std::int64_t audioOffset = 0;     // the first sample frame (after the edit count)
    // The audio bytes the data chunk's size claims; nothing when it is the
    // "size unknown" value (-1).
    std::optional<std::int64_t> claimedAudioBytes;

    // What repairing the file takes: the data chunk's new size, the length
    // the file is cut to (a torn last frame dropped) and the frame counts.
    struct Repair {
        std::int64_t dataChunkSize = 0;
        std::int64_t fileLength = 0;
        std::int64_t claimedFrames = 0;
        std::int64_t frames = 0;

        bool operator==(const Repair&) const = default;
    };

    // The layout of a file whose first bytes are `head`; nothing when they
    // are not a CAF file of linear PCM with one frame a packet whose data
    // chunk starts within them.
    static std::optional<CAFLayout> parse(std::string_view head);

    // The repair a file of `fileLength` bytes with this layout needs: one
    // when its data chunk claims fewer whole frames than the bytes after the
    // data chunk's start hold, or an unknown size. Nothing when the header
    // already accounts for every whole frame, and nothing either when it
    // claims more than the file holds (that file is damaged, not unfinished).
    std::optional<Repair> repairFor(std::int64_t fileLength) const;

    // Whether the data chunk claims more audio than a file of `fileLength`
    // bytes holds after its start: damage, not an unfinished write.
    bool claimsMoreThan(std::int64_t fileLength) const;

    bool operator==(const CAFLayout&) const = default;
};

}  // namespace auren
