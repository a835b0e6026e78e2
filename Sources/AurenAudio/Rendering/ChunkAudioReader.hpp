#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AurenAudio/Recording/DescriptorIO.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"

namespace auren {

// One audio chunk of a session opened for the render: reached through the
// storage layer without following links, checked against its manifest
// record, and read as float samples of full scale (a 16-bit sample s reads
// as s / 32768) mixed down to mono. Errors are AurenError::incomplete naming
// the chunk's relative path.
class ChunkAudioReader {
public:
    // The record's path must pass the session's chunk rule before anything
    // is opened, which takes the file steps of `env`. "Audio chunk <path>
    // is missing.", "... is not readable audio.", "... does not match its
    // format in the session manifest.", "... is shorter than the session
    // manifest says.".
    ChunkAudioReader(const std::filesystem::path& session, const AudioChunkRecord& chunk, const SystemEnv& env);
    ~ChunkAudioReader();
    ChunkAudioReader(const ChunkAudioReader&) = delete;
    ChunkAudioReader& operator=(const ChunkAudioReader&) = delete;

    const std::string& relativePath() const noexcept { return relativePath_; }

    // Moves to frame `frame` ("Cannot seek in audio chunk <path>.").
    void seek(std::int64_t frame);
    // Reads up to out.size() mono frames; fewer only at the end of the file.
    // "Cannot read audio chunk <path> (<status>)." when a read fails.
    std::size_t readMono(std::span<float> out);

private:
    std::string relativePath_;
    UniqueFD fd_;
    std::unique_ptr<DescriptorIO> io_;  // its address is the library's user data
    void* file_ = nullptr;              // the library's SNDFILE
    int channels_ = 1;
    std::vector<float> interleaved_;
};

}  // namespace auren
