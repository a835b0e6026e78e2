#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct lm_ggml_context;
struct lm_gguf_context;

namespace auren {

// A GGUF file being made: its keys in the order they are set, then its
// tensors in the order they are added, written at once to a descriptor the
// caller opened (the converters write through an atomic file). The writer
// keeps every tensor's values until it is freed.
class GGUFWriter {
public:
    // The sentences a failure reports (AurenError::io): ggml's contexts not
    // made, or the file not written.
    struct Wording {
        std::string setUp;
        std::string write;
    };

    struct Tensor {
        std::string name;
        // Outermost extent first, as the source formats list them.
        std::vector<std::int64_t> shape;
        std::vector<float> values;
        // Stored as F16 (the values must fit), else as F32.
        bool half = false;
    };

    GGUFWriter(std::size_t tensorCount, Wording wording);
    ~GGUFWriter();
    GGUFWriter(const GGUFWriter&) = delete;
    GGUFWriter& operator=(const GGUFWriter&) = delete;

    void text(const char* key, const std::string& value);
    void number(const char* key, std::uint32_t value);
    void texts(const char* key, const std::vector<std::string>& values);
    // At most four extents; the capacity given at construction bounds how many.
    void add(Tensor tensor);
    void write(int fd) const;

private:
    Wording wording_;
    std::size_t capacity_ = 0;
    lm_ggml_context* tensors_ = nullptr;
    lm_gguf_context* file_ = nullptr;
    std::deque<Tensor> kept_;
    std::deque<std::vector<std::uint16_t>> halves_;
};

}  // namespace auren
