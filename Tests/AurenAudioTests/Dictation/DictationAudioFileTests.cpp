/*
 * Records short tones as stored dictations and reads them back through DictationAudioFile. The
 * tests check the length, format and start time of the pieces, the total duration, a file name
 * that looks like a protocol, and the errors for bad files and piece lengths.
 */
#include "AurenAudio/Dictation/DictationAudioFile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "DictationAudioTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationAudioFileTests {

namespace fs = std::filesystem;

// A stored dictation of `seconds` of tone, recorded from 48 kHz stereo.
fs::path recordDictation(const testsupport::TemporaryFolder& folder, double seconds) {
    // The store and the writer end with this function, but the file stays in the caller's folder,
    // which must outlive every use of the returned path.
    DictationHistoryStore store(folder / "History", testsupport::testEnv());
    DictationAudioWriter writer(store, UUID::random(), testsupport::testEnv());
    for (const auto& frame : testsupport::toneFrames(48000, 2, seconds)) writer.append(frame);
    const auto finished = writer.finish();
    if (!finished) throw std::runtime_error("no recording");
    return finished->partial;
}

TEST(DictationAudioFile, ReadsTheAudioBackInPiecesOfTheAskedLength) {
    testsupport::TemporaryFolder folder;
    const fs::path file = recordDictation(folder, 2.0);
    struct Case {
        double pieceSeconds;
        std::size_t pieceFrames;
    };
    // At 16000 frames a second, 0.1 s is 1600 frames and 0.25 s is 4000. Zero and negative lengths
    // are not refused but give pieces of a single frame.
    for (const auto& c : {Case{0.1, 1600}, Case{0.25, 4000}, Case{0, 1}, Case{-1, 1}}) {
        SCOPED_TRACE(c.pieceSeconds);
        const auto pieces = DictationAudioFile::frames(file, c.pieceSeconds);
        ASSERT_FALSE(pieces.empty());
        std::size_t total = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const auto& piece = pieces[i];
            ASSERT_EQ(piece.sampleRate(), 16000);
            ASSERT_EQ(piece.channels(), 1);
            // Only the last piece may be shorter, and it is never empty.
            if (i + 1 < pieces.size()) {
                ASSERT_EQ(piece.frameCount(), c.pieceFrames) << "piece " << i;
            } else {
                ASSERT_GE(piece.frameCount(), 1u);
                ASSERT_LE(piece.frameCount(), c.pieceFrames);
            }
            // A start time follows from the frames already read, so pieces join without gap or
            // overlap: with 0.25 s pieces the second starts at 4000 / 16000 = 0.25.
            ASSERT_DOUBLE_EQ(piece.startTime(), static_cast<double>(total) / 16000) << "piece " << i;
            total += piece.frameCount();
        }
        // The stored audio need not match the tone to the frame; 0.05 s allows 800 frames either
        // way.
        EXPECT_NEAR(static_cast<double>(total) / 16000, 2.0, 0.05);
    }
    // The fourth piece follows three of 1600 frames, and 4800 / 16000 = 0.3.
    EXPECT_DOUBLE_EQ(DictationAudioFile::frames(file, 0.1)[3].startTime(), 0.3);
}

TEST(DictationAudioFile, AFileNameIsOnlyEverAFileName) {
    // FFmpeg would read "concat:" or "http:" before a colon as a protocol.
    testsupport::TemporaryFolder folder;
    const fs::path file = recordDictation(folder, 0.5);
    const fs::path odd = folder / "concat:odd.m4a";
    fs::copy_file(file, odd);
    EXPECT_NEAR(DictationAudioFile::seconds(odd), 0.5, 0.05);
}

TEST(DictationAudioFile, UnreadableFilesAndPieceLengthsAreRefused) {
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder / "noise.m4a", "not audio at all");
    struct Case {
        fs::path file;
        double pieceSeconds;
        AurenError::Kind kind;
        std::string start;
    };
    const fs::path good = recordDictation(folder, 0.2);
    // Each row has one thing wrong: the bad files come with a valid length, the bad lengths with a
    // readable file, so the error kind can be traced to its cause.
    const std::vector<Case> cases = {
        {folder / "missing.m4a", 0.1, AurenError::Kind::io, "Cannot read the audio file missing.m4a: "},
        {folder / "noise.m4a", 0.1, AurenError::Kind::io, "Cannot read the audio file noise.m4a: "},
        {good, std::nan(""), AurenError::Kind::invalidInput, "Cannot read audio in pieces of nan seconds."},
        {good, 1e9, AurenError::Kind::invalidInput, "Cannot read audio in pieces of 1000000000.0 seconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        try {
            DictationAudioFile::frames(c.file, c.pieceSeconds);
            ADD_FAILURE() << "no error";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // Searching backwards from position 0 matches only at the start of the message, so the
            // reason after the colon is left open.
            EXPECT_EQ(error.message().rfind(c.start, 0), 0u) << error.message();
        }
    }
    EXPECT_THROW(DictationAudioFile::seconds(folder / "missing.m4a"), AurenError);
}

}  // namespace DictationAudioFileTests
}  // namespace auren
