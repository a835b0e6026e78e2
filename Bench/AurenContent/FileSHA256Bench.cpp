// A reading's file digest (a 256 MiB audio book hashed in 1 MiB chunks
// with a cancellation check before each) beside the bound: the same bytes
// read whole with read(2) and hashed by OpenSSL's one-shot EVP_Digest. The
// target is at most 1.1 times the bound.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"

namespace {

using namespace auren;
namespace fs = std::filesystem;

constexpr std::size_t bookBytes = 256u * 1024u * 1024u;

// One file for the whole run, removed at exit (its name is never freed, so
// the removal at exit can still read it).
const std::string& bookFile() {
    static const std::string& path = *new std::string([] {
        std::string pattern = (fs::temp_directory_path() / "auren-sha-bench-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        std::vector<char> chunk(1u << 20);
        for (std::size_t index = 0; index < chunk.size(); ++index) chunk[index] = static_cast<char>(index * 131 % 251);
        for (std::size_t written = 0; written < bookBytes; written += chunk.size()) {
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(bookFile().c_str()); });
        return pattern;
    }());
    return path;
}

void BM_FileSHA256(benchmark::State& state) {
    const std::string& path = bookFile();
    for (auto _ : state) benchmark::DoNotOptimize(ReadingFileIO::fileSHA256(path, [] { return false; }));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bookBytes));
}
BENCHMARK(BM_FileSHA256)->Unit(benchmark::kMillisecond);

void BM_FileSHA256BoundOneShot(benchmark::State& state) {
    const std::string& path = bookFile();
    std::vector<char> bytes(bookBytes);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (read <= 0) break;
            got += static_cast<std::size_t>(read);
        }
        ::close(fd);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), got, digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bookBytes));
}
BENCHMARK(BM_FileSHA256BoundOneShot)->Unit(benchmark::kMillisecond);

}  // namespace
