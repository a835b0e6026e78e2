#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

// A home of its own for `murmel say` runs: its temporary, data and support
// folders inside one test folder, and the tool run there.
namespace auren::testsupport {

struct SayHome {
    SayHome() { std::filesystem::create_directories(home()); }

    TemporaryFolder folder;

    std::filesystem::path home() const { return folder / "home"; }
    // The private temporary folder the tool uses.
    std::filesystem::path temporary() const { return folder / "cache" / "Auren" / "tmp"; }

    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const {
        more.try_emplace("HOME", home().string());
        more.try_emplace("XDG_CACHE_HOME", (folder / "cache").string());
        more.try_emplace("XDG_DATA_HOME", (folder / "data").string());
        more.try_emplace("AUREN_SUPPORT_DIR", (folder / "support").string());
        return more;
    }

    ToolRun say(std::vector<std::string> arguments, const std::string& input = "",
                std::map<std::string, std::string> more = {}) const {
        arguments.insert(arguments.begin(), "say");
        return runMurmel(arguments, environment(std::move(more)), input);
    }

    // The entries of the temporary folder whose names start with `prefix`.
    std::vector<std::string> temporaries(const std::string& prefix) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(temporary(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) names.push_back(name);
        }
        return names;
    }
};

// The RMS level of an audio file's samples; -1 when it cannot be read.
inline double rmsOf(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (sound == nullptr) return -1;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_read_float(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sound);
    double sum = 0;
    for (sf_count_t index = 0; index < read; ++index) sum += samples[index] * samples[index];
    return read > 0 ? std::sqrt(sum / static_cast<double>(read)) : 0;
}

}  // namespace auren::testsupport
