/*
 * Writes small GGUF files with GGUFWriter and reads them back with ggml's own reader, so the check
 * does not rest on the writer's view of the format. Keys and tensors are added first, and write
 * then puts the whole file on an open descriptor. The failure test provokes the two errors that
 * carry the sentences given to the constructor.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenGgml/GGUFWriter.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {
namespace GGUFWriterTests {

// Owns both contexts and frees them when the test ends, also when an ASSERT leaves it early.
// Either may still be null if reading failed. There must be one owner only, since a copy would
// free them again.
struct Written {
    lm_gguf_context* file = nullptr;
    lm_ggml_context* data = nullptr;
    ~Written() {
        if (file != nullptr) lm_gguf_free(file);
        if (data != nullptr) lm_ggml_free(data);
    }
};

// The process id keeps test runs side by side from writing to the same file.
std::filesystem::path writtenPath(const std::string& name) {
    return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()) + ".gguf");
}

// Returns void because the ASSERT macros leave a function with a bare return.
void writeFile(const GGUFWriter& writer, const std::filesystem::path& path) {
    // O_TRUNC empties a file left by an earlier run, so no old bytes can follow the new ones.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    writer.write(fd);
    ::close(fd);
}

TEST(GGUFWriterTests, KeysAndTensorsReadBackInOrderWithTheirTypesAndValues) {
    // The 2 is the number of tensors planned, and matches the two add calls below.
    GGUFWriter writer(2, {.setUp = "no set-up", .write = "no write"});
    writer.text("general.architecture", "test");
    writer.number("test.version", 7);
    writer.texts("test.names", {"first", "second"});
    // Two rows of three: ggml lists the extents innermost first.
    writer.add({.name = "matrix", .shape = {2, 3}, .values = {1, 2, 3, 4, 5, 6.5f}, .half = true});
    // An empty shape stands for a single value. Without half the tensor is stored as 32-bit
    // floats, so the two tensors cover both types.
    writer.add({.name = "scalar", .shape = {}, .values = {0.25f}});
    const auto path = writtenPath("keys");
    writeFile(writer, path);

    Written read;
    lm_gguf_init_params parameters{};
    // Has the reader load the tensor values as well as their descriptions, into a context it
    // stores through the ctx pointer. The data pointers read below depend on this.
    parameters.no_alloc = false;
    parameters.ctx = &read.data;
    read.file = lm_gguf_init_from_file(path.c_str(), parameters);
    ASSERT_NE(read.file, nullptr);
    // The lookups below go by index, so the count is settled first. The indices follow the order
    // in which the keys were added.
    ASSERT_EQ(lm_gguf_get_n_kv(read.file), 3);
    EXPECT_STREQ(lm_gguf_get_key(read.file, 0), "general.architecture");
    EXPECT_STREQ(lm_gguf_get_val_str(read.file, 0), "test");
    EXPECT_EQ(lm_gguf_get_kv_type(read.file, 1), LM_GGUF_TYPE_UINT32);
    EXPECT_EQ(lm_gguf_get_val_u32(read.file, 1), 7u);
    ASSERT_EQ(lm_gguf_get_arr_n(read.file, 2), 2u);
    EXPECT_STREQ(lm_gguf_get_arr_str(read.file, 2, 1), "second");

    ASSERT_EQ(lm_gguf_get_n_tensors(read.file), 2);
    EXPECT_STREQ(lm_gguf_get_tensor_name(read.file, 0), "matrix");
    const lm_ggml_tensor* matrix = lm_ggml_get_tensor(read.data, "matrix");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->type, LM_GGML_TYPE_F16);
    EXPECT_EQ(matrix->ne[0], 3);
    EXPECT_EQ(matrix->ne[1], 2);
    const auto* halves = static_cast<const lm_ggml_fp16_t*>(matrix->data);
    // The last of the six values shows that the data is complete; 6.5 is exact in half precision,
    // so nothing is lost to rounding.
    EXPECT_EQ(lm_ggml_fp16_to_fp32(halves[5]), 6.5f);
    const lm_ggml_tensor* scalar = lm_ggml_get_tensor(read.data, "scalar");
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->type, LM_GGML_TYPE_F32);
    EXPECT_EQ(lm_ggml_nelements(scalar), 1);
    EXPECT_EQ(static_cast<const float*>(scalar->data)[0], 0.25f);
    std::filesystem::remove(path);
}

TEST(GGUFWriterTests, MoreTensorsThanPlannedOrAClosedDescriptorFailWithTheirSentences) {
    GGUFWriter writer(1, {.setUp = "The conversion could not be set up.", .write = "The file could not be written."});
    writer.add({.name = "one", .shape = {1}, .values = {1}});
    try {
        // One tensor was planned, so the second is refused while it is added, before anything is
        // written.
        writer.add({.name = "two", .shape = {1}, .values = {2}});
        FAIL() << "a second tensor was taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "The conversion could not be set up.");
    }
    try {
        // No open file has the descriptor -1, so the write must fail. It fails with the other
        // sentence, which shows that the two are not mixed up.
        writer.write(-1);
        FAIL() << "a closed descriptor was written";
    } catch (const AurenError& error) {
        EXPECT_EQ(std::string(error.what()), "The file could not be written.");
    }
}

}  // namespace GGUFWriterTests
}  // namespace auren
