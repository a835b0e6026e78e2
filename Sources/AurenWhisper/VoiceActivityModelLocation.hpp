#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// Where the Silero voice activity model (in whisper.cpp's format) is looked
// for, so that an installed or copied tool finds it without the folder the
// build made it in:
//
//   1. beside the running tool                 <tool's folder>/ggml-silero-v5.bin
//   2. the share folder of an installed tool   <tool's folder>/../share/murmel/ggml-silero-v5.bin
//   3. the support folder's models             <support folder>/Models/ggml-silero-v5.bin
//   4. the build's own file, for a tool run from its build tree
//
// The places are a pure function of the search; only `find` looks at disk,
// through the test it is given.
namespace VoiceActivityModelLocation {

inline constexpr std::string_view fileName = "ggml-silero-v5.bin";

struct Search {
    std::filesystem::path executable;      // the running tool's file (/proc/self/exe); empty: unknown
    std::filesystem::path supportRoot;     // the support folder (AurenPaths::supportRoot); empty: none
    std::filesystem::path buildTreeModel;  // the file the build converted; empty: none
};

// The places in the order they are tried (each given once).
std::vector<std::filesystem::path> places(const Search& search);

// The first place `isFile` accepts; none when it accepts none.
std::optional<std::filesystem::path> find(const Search& search,
                                          const std::function<bool(const std::filesystem::path&)>& isFile);

// `find` with a regular file's test on this machine.
std::optional<std::filesystem::path> find(const Search& search);

// This process's search: the tool /proc/self/exe names, the support folder of
// the environment and the build's own file.
Search live(const std::filesystem::path& buildTreeModel);

// "A, B or C": the places named in one clause of a sentence.
std::string describe(const std::vector<std::filesystem::path>& places);

}  // namespace VoiceActivityModelLocation

}  // namespace auren
