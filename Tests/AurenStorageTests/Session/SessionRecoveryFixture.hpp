#pragma once

// Sessions as an interrupted recorder leaves them, for the recovery,
// maintenance and crash tests and their helper program.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport::recovery {

namespace rfs = std::filesystem;

inline const std::string sessionID = "0F3C2B9A-5D4E-4B7A-9C1D-2E3F4A5B6C7D";

// Writes a CAF chunk as the recorder does (float samples, little-endian)
// through an open descriptor; samples are noise from `seed`. False when
// libsndfile refused.
inline bool writeCAF(int fd, int rate, int channels, std::int64_t frames, unsigned seed) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) return false;
    std::minstd_rand noise(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (auto& value : samples) value = sample(noise);
    // In blocks, as a recorder writes while it captures.
    constexpr std::int64_t block = 512;
    bool written = true;
    for (std::int64_t done = 0; done < frames && written; done += block) {
        const std::int64_t count = std::min(block, frames - done);
        written = sf_writef_float(file, samples.data() + done * channels, count) == count;
    }
    return sf_close(file) == 0 && written;
}

inline bool writeCAF(const rfs::path& path, int rate, int channels, std::int64_t frames, unsigned seed = 1) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeCAF(fd, rate, channels, frames, seed);
    ::close(fd);
    return written;
}

// What a recorder killed while a chunk was open leaves: the bytes libsndfile
// had written of a 16-bit chunk of `samples` (interleaved) before it was
// finished, a header that claims no frames, followed by the first
// `tornBytes` bytes of a frame whose write was cut.
inline bool writeOpenCAF(const rfs::path& path, int rate, int channels, const std::vector<short>& samples,
                         int tornBytes = 0) {
    const rfs::path writing = path.string() + ".writing";
    const int fd = ::open(writing.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    const auto frames = static_cast<std::int64_t>(samples.size()) / channels;
    constexpr std::int64_t block = 4800;
    bool written = true;
    for (std::int64_t done = 0; done < frames && written; done += block) {
        const std::int64_t count = std::min(block, frames - done);
        written = sf_writef_short(file, samples.data() + done * channels, count) == count;
    }
    std::ifstream in(writing, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    sf_close(file);
    ::close(fd);
    rfs::remove(writing);
    std::ofstream(path, std::ios::binary) << bytes.str() << std::string(static_cast<std::size_t>(tornBytes), '\x5a');
    return written;
}

// The same with `frames` frames of noise from `seed`.
inline bool writeOpenCAF(const rfs::path& path, int rate, int channels, std::int64_t frames, int tornBytes = 0,
                         unsigned seed = 1) {
    std::minstd_rand noise(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    for (auto& value : samples) value = static_cast<short>(sample(noise));
    return writeOpenCAF(path, rate, channels, samples, tornBytes);
}

// Sets the size field of a CAF file's data chunk (found by its name).
inline void setDataChunkSize(const rfs::path& path, std::int64_t size) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string head(65536, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto data = head.find("data", 8);
    if (data == std::string::npos) throw std::runtime_error("no data chunk in " + path.string());
    std::string field(8, '\0');
    for (int index = 7; index >= 0; --index, size = static_cast<std::int64_t>(static_cast<std::uint64_t>(size) >> 8)) {
        field[static_cast<std::size_t>(index)] = static_cast<char>(size & 0xff);
    }
    file.clear();
    file.seekp(static_cast<std::streamoff>(data + 4));
    file.write(field.data(), 8);
}

// "audio/<track>/<six-digit number>.caf".
inline std::string chunkPath(int number, const std::string& track = "mic") {
    char name[16];
    std::snprintf(name, sizeof name, "%06d", number);
    return "audio/" + track + "/" + name + ".caf";
}

// The details of the "chunkOpened" event the chunk writer records.
inline std::map<std::string, std::string> chunkOpenedDetails(const std::string& path, const std::string& track,
                                                              double start, double rate, std::int64_t channels) {
    return {{"relativePath", path},
            {"track", track},
            {"start", NumberText::describe(start)},
            {"sampleRate", NumberText::describe(rate)},
            {"channels", std::to_string(channels)}};
}

inline constexpr int chunkRate = 16000;
inline constexpr std::int64_t chunkFrames = 1600;  // a tenth of a second

// Records the opening of chunk `number` of the mic track and writes its
// file; registers it unless `registered` is false.
inline void addChunk(SessionArchive& archive, int number, bool registered) {
    const std::string path = chunkPath(number);
    const double start = (number - 1) * 0.1;
    archive.recordEvent(MeetingEventKind::chunkOpened, chunkOpenedDetails(path, "mic", start, chunkRate, 1));
    if (!writeCAF(archive.directory() / path, chunkRate, 1, chunkFrames, static_cast<unsigned>(number))) {
        throw std::runtime_error("cannot write " + path);
    }
    if (!registered) return;
    archive.registerChunk({"chunk-" + std::to_string(number), "mic", path, start,
                           start + static_cast<double>(chunkFrames) / chunkRate, chunkRate, 1, chunkFrames, {}});
}

// What a recorder killed while it wrote chunk 3 leaves: a "recording"
// session with chunks 1 and 2 registered, chunk 3 on disk with its
// "chunkOpened" event but not registered, and a journal whose last append
// stopped in the middle of a line. No lock is held.
inline rfs::path interruptedSession(const rfs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
    archive->recordEvent(MeetingEventKind::captureStarted, {});
    addChunk(*archive, 1, true);
    addChunk(*archive, 2, true);
    addChunk(*archive, 3, false);
    archive->releaseLock();
    std::ofstream(SessionPaths::events(archive->directory()), std::ios::binary | std::ios::app)
        << R"({"at":"2025-01-02T03:04:05Z","details":{},"kind":"levelMe)";
    return archive->directory();
}

// Every entry below a folder (links not followed): its type, permission bits
// and, for files, its bytes. Two equal snapshots mean nothing changed.
struct FolderSnapshot {
    std::map<std::string, std::string> entries;

    static FolderSnapshot of(const rfs::path& folder) {
        FolderSnapshot snapshot;
        for (const auto& entry : rfs::recursive_directory_iterator(folder)) {
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            std::string description = std::to_string(status.st_mode);
            if (S_ISREG(status.st_mode)) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                description += ":" + bytes.str();
            }
            snapshot.entries[rfs::relative(entry.path(), folder).string()] = description;
        }
        return snapshot;
    }

    bool operator==(const FolderSnapshot&) const = default;
};

}  // namespace auren::testsupport::recovery
