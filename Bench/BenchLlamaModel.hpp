#pragma once

// The real instruct model the local-model benches read: the SmolLM2-360M
// Q8_0 file that AUREN_BENCH_LLAMA_MODEL names, else the one the models tests
// converted into their cache (ctest -L models).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "Support/TestModels.hpp"

namespace auren::bench {

inline std::optional<std::filesystem::path> llamaBenchModelFile() {
    if (const char* named = std::getenv("AUREN_BENCH_LLAMA_MODEL"); named != nullptr && *named != '\0') return named;
    const std::string name = "smollm2-360m-instruct-q8_0.gguf";
    std::error_code error;
    const std::filesystem::path folder = testsupport::TestModels::defaultRoot() / "converted" / name;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // A finished conversion has its figures beside it.
        if (std::filesystem::exists(entry.path() / "figures.json") && std::filesystem::exists(entry.path() / name)) {
            return entry.path() / name;
        }
    }
    return std::nullopt;
}

// The file, or the benchmark skipped with what to run.
inline bool llamaBenchModelReady(benchmark::State& state, std::optional<std::filesystem::path>& file) {
    file = llamaBenchModelFile();
    if (file) return true;
    state.SkipWithError("no SmolLM2-360M Q8_0 file: run the models tests (ctest -L models) or set "
                        "AUREN_BENCH_LLAMA_MODEL");
    return false;
}

}  // namespace auren::bench
