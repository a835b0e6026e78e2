#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "AurenAudio/Recording/DescriptorChunkFile.hpp"
#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// An audio chunk file written the way the live recorder writes them: the
// file library works on the created descriptor with its own I/O, the file is
// finished without a flush of its own (registering the chunk flushes it), and
// what it holds is checked by opening the finished file again by its path.
// One owner at a time.
class ChunkAudioFile {
public:
    // "Cannot start an audio chunk (<status>)." when the library refuses.
    // Its flushes are steps of `env`.
    ChunkAudioFile(UniqueFD fd, const AudioFormat& format, const SystemEnv& env);
    // Abandons an open file; it stays on disk.
    ~ChunkAudioFile();
    ChunkAudioFile(const ChunkAudioFile&) = delete;
    ChunkAudioFile& operator=(const ChunkAudioFile&) = delete;

    // "Missing audio writer." once closed; "Cannot write an audio chunk (<status>).".
    void write(const PCMBuffer& buffer);
    // The same for the interleaved samples of `frame`.
    void write(const PCMFrame& frame);
    // Brings the header up to date with the frames written so far and
    // flushes the file's data, so that what it holds stays a valid chunk of
    // those frames whatever happens to the process or the machine
    // afterwards. "Missing audio writer." once closed; "Cannot update an
    // audio chunk (<status>)."; the storage layer's "Cannot save <name>: ...".
    void flush(const std::string& name);

    // The file's descriptor while it is open (-1 once closed); it stays this object's.
    int descriptor() const noexcept { return fd_.get(); }

    // Finishes the file and closes the descriptor, also on failure
    // ("Cannot finish an audio chunk (<status>).").
    void close();

    // The format and length the file at `url` declares, read without
    // following a link. "Cannot read back an audio chunk." when it is missing
    // or not audio; the storage layer's errors pass through.
    static DescriptorChunkFile::Declared readDeclared(const std::filesystem::path& url, const SystemEnv& env);

private:
    UniqueFD fd_;
    void* file_ = nullptr;  // the library's SNDFILE while open
    AudioFormat format_;
    const SystemEnv& env_;
    std::vector<std::int16_t> samples_;
};

}  // namespace auren
