// The size and stamp walk of one session folder, as every refresh of the
// meeting list runs it. Our figure is SessionCatalog::sizes over a tree of
// 2,000 files (manifest, chunk files in track folders, derived/ renders);
// the bound is a plain nftw of the same tree that only adds up the sizes of
// its regular files, measured in the same run. Target: ours within 1.5x.

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"

namespace {

namespace fs = std::filesystem;

// A session tree of 2,000 small files in a temporary folder, removed at exit.
class BenchSessionTree {
public:
    BenchSessionTree() {
        std::string pattern = (fs::temp_directory_path() / "auren-sizes-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        session_ = root_ / "bench.auren";
        int written = 0;
        write(session_ / "manifest.json", written);
        for (const char* track : {"mic", "system"}) {
            for (int chunk = 0; chunk < 900; ++chunk) {
                write(session_ / "audio" / track / ("chunk-" + std::to_string(chunk) + ".caf"), written);
            }
        }
        for (int index = 0; written < 2000; ++index) {
            write(session_ / "derived" / ("part-" + std::to_string(index / 50)) / ("r" + std::to_string(index)),
                  written);
        }
    }
    ~BenchSessionTree() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    BenchSessionTree(const BenchSessionTree&) = delete;
    BenchSessionTree& operator=(const BenchSessionTree&) = delete;

    const fs::path& session() const { return session_; }

private:
    static void write(const fs::path& file, int& written) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(64 + written % 512, 'x');
        ++written;
    }

    fs::path root_;
    fs::path session_;
};

const BenchSessionTree& benchTree() {
    static const BenchSessionTree tree;
    return tree;
}

std::int64_t nftwTotal = 0;

int addRegularFile(const char*, const struct stat* status, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(status->st_mode)) nftwTotal += status->st_size;
    return 0;
}

void BM_SessionFolderSizesOurs(benchmark::State& state) {
    const fs::path& session = benchTree().session();
    for (auto _ : state) {
        const auto sizes = auren::SessionCatalog::sizes(session);
        benchmark::DoNotOptimize(sizes);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

void BM_SessionFolderSizesBoundNftw(benchmark::State& state) {
    const fs::path& session = benchTree().session();
    for (auto _ : state) {
        nftwTotal = 0;
        ::nftw(session.c_str(), addRegularFile, 32, FTW_PHYS);
        benchmark::DoNotOptimize(nftwTotal);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

}  // namespace

BENCHMARK(BM_SessionFolderSizesOurs);
BENCHMARK(BM_SessionFolderSizesBoundNftw);
