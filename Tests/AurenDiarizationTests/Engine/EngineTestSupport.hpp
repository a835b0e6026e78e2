#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AurenDiarizationTests/Engine/PythonFixtureScript.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// Upstream-format weight files written once per test process by Debian's
// python with torch and NumPy (the python on PATH may lack them):
//   tiny.pt  — torch.save of {"state_dict": OrderedDict, "epoch": 3} holding
//              conv.weight (2, 3, 4) = arange / 8, conv.bias [0.5, -1.25],
//              norm.weight float16 [1, 2, 3], norm.num_batches_tracked 7,
//              view = arange(12.0, float64).reshape(3, 4).T (strided) and
//              shared = conv.weight[1] (an offset into the same storage),
//              fine.weight [[0.1, 1/3], [1/3, 0.1]], big.weight [[1e5, 1]]
//              (beyond F16) and edges [[30], [4321.7]] (a vector as a column);
//   tiny.npz — numpy.savez of mean float32 [1.5, -2] and transform
//              float64 arange(6).reshape(2, 3).
inline const std::filesystem::path& upstreamFixtures() {
    static const TemporaryFolder folder;
    static const bool written = [] {
        static const char* script = R"PY(
import sys, collections, torch, numpy
out = sys.argv[1]
state = collections.OrderedDict()
state['conv.weight'] = torch.arange(24, dtype=torch.float32).reshape(2, 3, 4) / 8
state['conv.bias'] = torch.tensor([0.5, -1.25])
state['norm.weight'] = torch.tensor([1.0, 2.0, 3.0], dtype=torch.float16)
state['norm.num_batches_tracked'] = torch.tensor(7)
state['view'] = torch.arange(12, dtype=torch.float64).reshape(3, 4).t()
state['shared'] = state['conv.weight'][1]
state['fine.weight'] = torch.tensor([[0.1, 1.0 / 3], [1.0 / 3, 0.1]])
state['edges'] = torch.tensor([[30.0], [4321.7]])
state['big.weight'] = torch.tensor([[1e5, 1.0]])
torch.save({'state_dict': state, 'epoch': 3}, out + '/tiny.pt')
numpy.savez(out + '/tiny.npz', mean=numpy.array([1.5, -2.0], dtype=numpy.float32),
            transform=numpy.arange(6, dtype=numpy.float64).reshape(2, 3))
)PY";
        runPythonScript(script, {folder.path().string()}, "the fixture script failed");
        return true;
    }();
    (void)written;
    return folder.path();
}

// The whole file in one read (a missing file reads as empty): the model
// files are megabytes, which a character-by-character copy takes seconds
// over in the sanitized build.
inline std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A zip archive of stored entries (with right checksums) at `path`.
inline void writeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = ::zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& [name, data] : entries) {
        zip_source_t* source = ::zip_source_buffer(archive, data.data(), data.size(), 0);
        const auto index = ::zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("zip_file_add failed");
        ::zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (::zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

// The entries of a zip archive, read with libzip directly.
inline std::vector<std::pair<std::string, std::string>> zipEntries(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = ::zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    std::vector<std::pair<std::string, std::string>> entries;
    for (zip_int64_t index = 0; index < ::zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t status;
        ::zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &status);
        std::string data(status.size, '\0');
        zip_file_t* file = ::zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        ::zip_fread(file, data.data(), data.size());
        ::zip_fclose(file);
        entries.emplace_back(status.name, std::move(data));
    }
    ::zip_discard(archive);
    return entries;
}

// The pickle of a checkpoint {"w": <tensor>} whose one tensor views a float
// storage of `count` elements under key "0", with the given offset, sizes and
// strides (each at most 255).
inline std::string tensorPickle(int count, int offset, const std::vector<int>& sizes, const std::vector<int>& strides) {
    using namespace std::string_literals;
    const auto small = [](int value) { return "K"s + static_cast<char>(value); };
    const auto smallTuple = [&](const std::vector<int>& values) {
        std::string bytes = "(";
        for (const int value : values) bytes += small(value);
        return bytes + "t";
    };
    std::string pickle = "\x80\x02}X\x01\x00\x00\x00"s + "w";
    pickle += "ctorch._utils\n_rebuild_tensor_v2\n(";
    pickle += "(X\x07\x00\x00\x00"s + "storage" + "ctorch\nFloatStorage\n" + "X\x01\x00\x00\x00"s + "0" +
              "X\x03\x00\x00\x00"s + "cpu" + small(count) + "tQ";
    pickle += small(offset) + smallTuple(sizes) + smallTuple(strides);
    pickle += "\x89"s + "ccollections\nOrderedDict\n)RtRs.";
    return pickle;
}

// `source`, a torch.save archive of {"state_dict": ...}, saved again as
// `target` the way pyannote.audio's training saves a checkpoint: the same
// tensors beside the training task's description (pyannote.audio.core.task
// Specifications with its Problem and Resolution enums, sets, torch's
// TorchVersion, a pytorch_lightning callback object and tensors outside the
// state dict), written by Tests/Tools/pyannote_task_checkpoint.py with
// Debian's python.
inline void writeWithTrainingTask(const std::filesystem::path& source, const std::filesystem::path& target) {
    ChildProcess python("/usr/bin/python3", {std::string(AUREN_TEST_FIXTURES_DIR) + "/../Tools/pyannote_task_checkpoint.py",
                                             source.string(), target.string()});
    python.closeInput();
    python.readAll();
    if (python.wait() != 0) throw std::runtime_error("pyannote_task_checkpoint.py failed");
}

}  // namespace auren::testsupport
