#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct lm_gguf_context;
struct lm_ggml_context;
struct lm_ggml_tensor;

namespace auren {

// The converted weights of the speaker engine, loaded whole into memory.
// Loading refuses (AurenError::invalidInput, one sentence naming the file) a
// file that is not a readable GGUF file, one of another kind, one written by
// another converter version (stale), or one converted from sources whose
// SHA-256 differ from the expected ones; the caller reports that as the
// models' load failure, which makes set-up convert again.
class DiarizationWeights {
public:
    // A tensor as stored: "F16" or "F32", its extents (outermost first, as
    // the source had them) and its values widened to float.
    struct TensorData {
        std::string type;
        std::vector<std::int64_t> shape;
        std::vector<float> values;
        bool operator==(const TensorData&) const = default;
    };

    // `expectedSources`: each source's role and SHA-256, exactly the sources
    // the file must have been converted from.
    static std::unique_ptr<DiarizationWeights> load(const std::filesystem::path& path,
                                                    const std::map<std::string, std::string>& expectedSources);
    DiarizationWeights(const DiarizationWeights&) = delete;
    DiarizationWeights& operator=(const DiarizationWeights&) = delete;
    ~DiarizationWeights();

    std::vector<std::string> tensorNames() const;
    // The ggml tensor of that name, or nullptr.
    lm_ggml_tensor* tensor(const std::string& name) const;
    // A copy of a tensor's content (outer extents of 1 are not kept), or
    // nothing when there is none of that name.
    std::optional<TensorData> tensorData(const std::string& name) const;

private:
    DiarizationWeights() = default;

    lm_gguf_context* file_ = nullptr;
    lm_ggml_context* tensors_ = nullptr;
};

}  // namespace auren
