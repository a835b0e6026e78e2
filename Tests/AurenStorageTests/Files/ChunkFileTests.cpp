/*
 * Checks how ChunkFile reads, hashes and opens audio chunks, using real CAF files written through
 * libsndfile in temporary folders. Digests are compared with the host's sha256sum tool and with a
 * known value. A read hook, called before and after the open, lets tests change the file or its
 * folder while the read is under way. A replaced open step in the environment shows that hash,
 * read and repair all go through it.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/ChunkFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ChunkFileTests {

using namespace auren::testsupport;

// A CAF chunk as the recorder writes it: float samples, little-endian.
void writeCAF(const fs::path& path, int rate, int channels, sf_count_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT leaves only this function. The calling test is marked as failed but goes on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // The samples climb from 0 to 0.99 and start again every 100 values, counted across the
    // interleaved channels.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 100.0f;
    // The call counts frames and not samples: 12345 stereo frames use 24690 floats of the vector.
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    // Closing completes the header and the data on disk, so it has to come before anything reads
    // or hashes the chunk.
    sf_close(file);
}

// Asks the host's tool, so that the expected digest does not come from the code under test. The
// result is empty if the pipe cannot be opened or gives no line.
std::string sha256sum(const fs::path& path) {
    FILE* pipe = ::popen(("sha256sum '" + path.string() + "'").c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[128] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    ::pclose(pipe);
    // The output line starts with the 64 hex digits of the digest, followed by the file name,
    // which is cut off here.
    return read ? std::string(buffer, 64) : std::string();
}

TEST(ChunkFile, ReadsFormatLengthAndDigestOfACAFChunk) {
    TemporaryFolder folder;
    const auto chunk = folder / "0001.caf";
    writeCAF(chunk, 48000, 2, 12345);
    const ChunkReading reading = ChunkFile::read(chunk, true, {}, testEnv());
    EXPECT_EQ(reading.sampleRate, 48000.0);
    EXPECT_EQ(reading.channels, 2);
    EXPECT_EQ(reading.frames, 12345);
    EXPECT_EQ(reading.sha256, sha256sum(chunk));
    // Hashing alone must give the same digest as the full read, although the flag passed differs.
    EXPECT_EQ(ChunkFile::hash(chunk, false, {}, testEnv()), reading.sha256);
}

TEST(ChunkFile, HashOfKnownBytesAndTextThatIsNotAudio) {
    TemporaryFolder folder;
    writeFile(folder / "abc", "abc");
    // Hashing does not need audio: the three bytes of "abc" give their well-known SHA-256 digest.
    EXPECT_EQ(ChunkFile::hash(folder / "abc", false, {}, testEnv()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    writeFile(folder / "notes.caf", "these are not audio samples, only words\n");
    // Reading does need audio, and the .caf ending alone is not enough.
    EXPECT_EQ(errorOf([&] { ChunkFile::read(folder / "notes.caf", false, {}, testEnv()); }),
              AurenError::invalidInput("Audio chunk is not readable audio."));
}

TEST(ChunkFile, OnlyExistingNonEmptyRegularFilesAreChunks) {
    TemporaryFolder folder;
    writeCAF(folder / "real.caf", 16000, 1, 100);
    writeFile(folder / "empty.caf", "");
    fs::create_directory(folder / "dir.caf");
    // The link leads to a good chunk, so a refusal can only come from its being a link.
    fs::create_symlink(folder / "real.caf", folder / "link.caf");
    const auto missing = AurenError::invalidInput("Audio chunk is missing, empty, or not a regular file.");
    // One error covers all five paths, including the last, where the parent folder is missing as
    // well.
    for (const auto& path : {folder / "empty.caf", folder / "dir.caf", folder / "link.caf", folder / "gone.caf",
                             folder / "gone" / "x.caf"}) {
        EXPECT_EQ(errorOf([&] { ChunkFile::hash(path, false, {}, testEnv()); }), missing) << path;
    }
}

// Pairs a change made while the chunk is open with the error it must cause. The messages tell
// three things apart: the open file itself changed, its name no longer leads to it, or its folder
// is no longer at the path.
TEST(ChunkFile, ChangesDuringTheReadAreDetected) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& folder)> change;
        AurenError error;
    };
    const std::vector<Case> cases = {
        {"appended",
         [](const fs::path& f) {
             // Appending keeps the same file under the same name and only alters its contents and
             // length.
             std::FILE* file = std::fopen((f / "c" / "0001.caf").c_str(), "ab");
             std::fputs("more", file);
             std::fclose(file);
         },
         AurenError::incomplete("Audio chunk changed while it was read.")},
        {"renamed", [](const fs::path& f) { fs::rename(f / "c" / "0001.caf", f / "c" / "0002.caf"); },
         AurenError::incomplete("Audio chunk was replaced while it was read.")},
        {"replaced",
         [](const fs::path& f) {
             // The copy has the same bytes and the same name, so only the identity of the file can
             // reveal the swap.
             fs::rename(f / "c" / "0001.caf", f / "c" / "old.caf");
             fs::copy_file(f / "c" / "old.caf", f / "c" / "0001.caf");
         },
         AurenError::incomplete("Audio chunk was replaced while it was read.")},
        {"folder moved", [](const fs::path& f) { fs::rename(f / "c", f / "elsewhere"); },
         AurenError::incomplete("Audio chunk was moved while it was read.")},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        // The chunk gets a folder of its own below the temporary one, so that a case can move the
        // whole folder away.
        fs::create_directory(folder / "c");
        writeCAF(folder / "c" / "0001.caf", 16000, 1, 1600);
        const ChunkFile::ReadHook hook = [&](const fs::path&, ChunkFile::Stage stage) {
            // The change waits for the second stage. Made before the open, the read would simply
            // start from the changed state.
            if (stage == ChunkFile::Stage::afterOpen) c.change(folder.path());
        };
        EXPECT_EQ(errorOf([&] { ChunkFile::hash(folder / "c" / "0001.caf", true, hook, testEnv()); }), c.error) << c.name;
    }
}

TEST(ChunkFile, HookSeesBothStagesInOrder) {
    TemporaryFolder folder;
    writeFile(folder / "x.caf", "abc");
    std::vector<ChunkFile::Stage> stages;
    ChunkFile::hash(folder / "x.caf", false, [&](const fs::path&, ChunkFile::Stage stage) { stages.push_back(stage); }, testEnv());
    EXPECT_EQ(stages, (std::vector<ChunkFile::Stage>{ChunkFile::Stage::beforeOpen, ChunkFile::Stage::afterOpen}));
}

// Reads and the repair open the chunk through the caller's file steps: a
// refused open is the caller's failure, worded for the step that met it.
TEST(ChunkFile, TheChunkIsOpenedThroughTheCallersFileSteps) {
    TemporaryFolder folder;
    writeCAF(folder / "0001.caf", 16000, 1, 1600);
    SystemEnv env = SystemEnv::system();
    std::vector<std::string> opened;
    // Records every name and refuses only the chunk itself. Other names go to the host's open, so
    // the folders on the way to the chunk can still be opened.
    env.files.open = [&](int parent, const char* name, int flags, mode_t mode) {
        opened.emplace_back(name);
        if (std::string(name) == "0001.caf") {
            // A step reports failure as a system call does, with -1 and errno. The repair message
            // takes its "Permission denied" from this value.
            errno = EACCES;
            return -1;
        }
        return FileSteps::systemOpen(parent, name, flags, mode);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"Cannot open audio chunk.", [&] { ChunkFile::hash(folder / "0001.caf", false, {}, env); }},
        {"Cannot open audio chunk.", [&] { ChunkFile::read(folder / "0001.caf", false, {}, env); }},
        {"Cannot repair 0001.caf: Permission denied.", [&] { ChunkFile::repair(folder / "0001.caf", 16000, 1, env); }},
    };
    for (const auto& [message, call] : cases) {
        // The list is shared by the three calls, so it is emptied to keep an earlier call from
        // satisfying the check below.
        opened.clear();
        EXPECT_EQ(errorOf(call), AurenError::io(message)) << message;
        // Shows that the call reached the replaced step with the chunk's name and did not fail
        // earlier.
        EXPECT_NE(std::find(opened.begin(), opened.end(), "0001.caf"), opened.end()) << message;
    }
}

}  // namespace ChunkFileTests
}  // namespace auren
