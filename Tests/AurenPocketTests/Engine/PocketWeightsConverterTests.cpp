/*
 * Converts small safetensors files to GGUF and checks the result by loading it again with
 * PocketWeights. The helpers write the source bytes by hand, so that bit patterns, shapes and
 * dtypes are exactly known, and ForeignFile writes GGUF files that differ from the converter's in
 * one respect. The remaining tests cover when a conversion is skipped and what is left on disk
 * when one is cut off by a file size limit in a child process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"
#include "AurenPocket/Engine/PocketWeightsConverter.hpp"
#include "AurenPocket/Engine/PocketWeightsFormat.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

#include <ggml.h>
#include <gguf.h>

namespace auren {
namespace PocketWeightsConverterTests {

namespace fs = std::filesystem;

// One tensor of a safetensors file the test writes: its dtype's text, shape
// and raw little-endian bytes.
struct RawTensor {
    // Goes into the JSON header unescaped, so it must not contain quotes or backslashes.
    std::string name;
    std::string dtype;
    std::vector<std::uint64_t> shape;
    // The length must be the product of the shape times the size of the dtype, as the data offsets
    // are computed from it without a check.
    std::vector<unsigned char> bytes;
};

// Writes the three parts of the format: the header's length in 8 bytes, the JSON header, then the
// tensors' bytes without gaps. Offsets count from the end of the header, so tensors of 24 and 10
// bytes get [0,24] and [24,34]. The data must be written in the same order as the header lists it.
void writeSafetensors(const fs::path& path, const std::vector<RawTensor>& tensors) {
    std::string header = "{";
    std::size_t offset = 0;
    for (const RawTensor& tensor : tensors) {
        // The header starts as a lone brace, so a longer one already holds a tensor and needs a
        // comma.
        if (header.size() > 1) header += ",";
        header += "\"" + tensor.name + "\":{\"dtype\":\"" + tensor.dtype + "\",\"shape\":[";
        for (std::size_t axis = 0; axis < tensor.shape.size(); ++axis) {
            header += (axis > 0 ? "," : "") + std::to_string(tensor.shape[axis]);
        }
        header += "],\"data_offsets\":[" + std::to_string(offset) + "," +
                  std::to_string(offset + tensor.bytes.size()) + "]}";
        offset += tensor.bytes.size();
    }
    header += "}";
    std::ofstream stream(path, std::ios::binary);
    const std::uint64_t length = header.size();
    // The lowest byte goes first whatever the machine's byte order: a length of 300 is written as
    // 2C 01 and six zero bytes.
    for (int index = 0; index < 8; ++index) stream.put(static_cast<char>((length >> (8 * index)) & 0xFF));
    stream << header;
    for (const RawTensor& tensor : tensors) {
        stream.write(reinterpret_cast<const char*>(tensor.bytes.data()),
                     static_cast<std::streamsize>(tensor.bytes.size()));
    }
}

// Low byte first, so 0x3555 becomes 55 35.
std::vector<unsigned char> bytesOf16(const std::vector<std::uint16_t>& values) {
    std::vector<unsigned char> bytes;
    for (const std::uint16_t value : values) bytes.insert(bytes.end(), {static_cast<unsigned char>(value & 0xFF),
                                                                        static_cast<unsigned char>(value >> 8)});
    return bytes;
}

std::vector<unsigned char> bytesOf32(const std::vector<std::uint32_t>& values) {
    std::vector<unsigned char> bytes;
    for (const std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
        }
    }
    return bytes;
}

// Gives an empty text when nothing is thrown, which no expected message equals. Exceptions other
// than AurenError pass through and fail the test.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AurenError& error) {
        return error.what();
    }
    return "";
}

// Comparing floats directly would not do here: a NaN differs from itself, and 0 equals -0. The
// bits show a changed sign of zero or a changed NaN payload.
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

// Signed zeros, subnormals, infinities, a NaN's payload and plain numbers of
// each float dtype, one tensor of a name longer than GGUF's own names hold.
const std::vector<RawTensor>& edgeTensors() {
    static const std::vector<RawTensor> tensors{
        {"f32",
         "F32",
         {2, 3},
         bytesOf32({0x80000000u, 0x00000001u, 0x7F800000u, 0x7FC00001u, 0x40490FDBu, 0xBF800000u})},
        {"f16", "F16", {5}, bytesOf16({0x0001, 0x8000, 0x7C00, 0x3555, 0xFBFF})},
        {"bf16", "BF16", {1, 5}, bytesOf16({0x0001, 0x8000, 0x7F80, 0x4049, 0xFF7F})},
        {"mimi.decoder_transformer.transformer.layers.0.self_attn.out_proj.weight",
         "F32",
         {1},
         bytesOf32({0x3F000000u})},
    };
    return tensors;
}

TEST(PocketWeightsConverter, KeepsEveryElementBitForBitUnderItsFullNameAndShape) {
    const testsupport::TemporaryFolder folder;
    writeSafetensors(folder.path() / "model.safetensors", edgeTensors());
    PocketWeightsConverter::convert(folder.path() / "model.safetensors", folder.path() / "model.gguf",
                                    testsupport::testEnv());
    const SafetensorsFile source = SafetensorsFile::read(folder.path() / "model.safetensors");
    const PocketWeights weights = PocketWeights::load(folder.path() / "model.gguf");
    for (const RawTensor& tensor : edgeTensors()) {
        std::vector<std::int64_t> shape(tensor.shape.begin(), tensor.shape.end());
        // Both sides are widened to F32 before they are compared, the source by SafetensorsFile.
        // The call also passes the expected shape, so the original dimensions are needed,
        // including the leading 1 of "bf16".
        EXPECT_EQ(bitsOf(weights.values(tensor.name, shape)), bitsOf(source.floats(tensor.name))) << tensor.name;
    }
    EXPECT_EQ(weights.shape("f32"), (std::vector<std::int64_t>{2, 3}));
    // The mask leaves the read, write and execute bits, which must be read and write for the owner
    // and nothing for others.
    EXPECT_EQ(fs::status(folder.path() / "model.gguf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A GGUF file of one F32 (or F16) tensor "w" [2] and the given header.
struct ForeignFile {
    // The defaults describe a file that is accepted, so each case changes a single field and its
    // refusal can have no other cause.
    std::string architecture = PocketWeightsFormat::architecture;
    std::uint32_t version = PocketWeightsFormat::converterVersion;
    bool names = true;
    lm_ggml_type type = LM_GGML_TYPE_F32;

    void write(const fs::path& path) const {
        lm_ggml_init_params parameters{};
        // The context holds the tensor's description only; no_alloc keeps ggml from reserving room
        // for the data, which comes from the array below.
        parameters.mem_size = 2 * lm_ggml_tensor_overhead();
        parameters.no_alloc = true;
        lm_ggml_context* context = lm_ggml_init(parameters);
        lm_gguf_context* file = lm_gguf_init_empty();
        lm_gguf_set_val_str(file, PocketWeightsFormat::architectureKey, architecture.c_str());
        lm_gguf_set_val_u32(file, PocketWeightsFormat::converterVersionKey, version);
        const char* name = "w";
        if (names) lm_gguf_set_arr_str(file, PocketWeightsFormat::tensorNamesKey, &name, 1);
        lm_ggml_tensor* tensor = lm_ggml_new_tensor_1d(context, type, 2);
        lm_ggml_set_name(tensor, name);
        float values[2] = {1.0f, 2.0f};
        // The array is on the stack and must live until the file is written. Its 8 bytes are
        // enough for two F32 values and more than enough for the 4 bytes of two F16 values.
        tensor->data = values;
        lm_gguf_add_tensor(file, tensor);
        // The last argument asks for the data as well; true would write the metadata alone.
        lm_gguf_write_to_file(file, path.c_str(), false);
        lm_gguf_free(file);
        lm_ggml_free(context);
    }
};

TEST(PocketWeightsConverter, FilesItDidNotWriteAreRefusedNamingTheFile) {
    const testsupport::TemporaryFolder folder;
    const fs::path path = folder.path() / "model.gguf";
    // Removes 8 bytes from the end of a good conversion. The header stays whole, so the loss shows
    // only when the tensors' data is looked for.
    const auto truncated = [&] {
        writeSafetensors(folder.path() / "model.safetensors", edgeTensors());
        PocketWeightsConverter::convert(folder.path() / "model.safetensors", path, testsupport::testEnv());
        fs::resize_file(path, fs::file_size(path) - 8);
    };
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string reason;
        // The answer expected from isCurrent, which goes by the architecture and converter version
        // and not by the names, types or data. So true does not mean that PocketWeights::load
        // accepts the file: the cut, the nameless and the F16 file are all current and yet refused
        // on loading.
        bool current;
    };
    const std::vector<Case> cases{
        {"not GGUF", [&] { std::ofstream(path) << "not a model"; }, "is not a readable GGUF file", false},
        {"cut short", truncated, "is not a readable GGUF file", true},
        {"another model", [&] { ForeignFile{.architecture = "llama"}.write(path); },
         "is not the natural voices' weights", false},
        {"another converter", [&] { ForeignFile{.version = 99}.write(path); },
         "was written by another version of the converter", false},
        {"no names", [&] { ForeignFile{.names = false}.write(path); }, "does not name its tensors", true},
        {"half floats", [&] { ForeignFile{.type = LM_GGML_TYPE_F16}.write(path); },
         "holds w in another type than F32", true},
        {"a folder", [&] { fs::create_directory(path); }, "cannot be opened", false},
        {"a link", [&] {
             // The target is a file that would load under its own name, so the refusal is due to
             // the link alone.
             ForeignFile{}.write(folder.path() / "elsewhere.gguf");
             fs::create_symlink(folder.path() / "elsewhere.gguf", path);
         },
         "cannot be opened", false},
    };
    for (const Case& refused : cases) {
        // Clears whatever the case before left at the path, be it a file, a folder or a link. For
        // a link, remove_all deletes the link and not its target.
        fs::remove_all(path);
        refused.make();
        const std::string message = messageOf([&] { PocketWeights::load(path); });
        EXPECT_EQ(message, "The natural voices' weights do not fit the engine (model.gguf " + refused.reason +
                               "). Reinstall the natural voices with murmel setup --natural-voices.")
            << refused.what;
        EXPECT_EQ(PocketWeightsConverter::isCurrent(path), refused.current) << refused.what;
    }
}

TEST(PocketWeightsConverter, ConvertsOnlyWhereTheFileIsMissingOrOfAnotherVersion) {
    const testsupport::TemporaryFolder folder;
    const fs::path source = folder.path() / "model.safetensors";
    const fs::path converted = folder.path() / "model.gguf";
    // With neither file present the missing source is reported, and the failed call must not
    // create the destination.
    EXPECT_EQ(messageOf([&] { PocketWeightsConverter::convertUnlessCurrent(source, converted,
                                                                           testsupport::testEnv()); }),
              "The natural voices' file model.safetensors could not be read. Reinstall the natural voices with murmel "
              "setup --natural-voices.");
    EXPECT_FALSE(fs::exists(converted));
    writeSafetensors(source, edgeTensors());
    EXPECT_TRUE(PocketWeightsConverter::convertUnlessCurrent(source, converted, testsupport::testEnv()));
    // A conversion puts a new file in place of the old one, which gives another inode. An equal
    // inode after the second call therefore shows that nothing was replaced, even if the contents
    // would have been the same.
    struct stat first {};
    ASSERT_EQ(::stat(converted.c_str(), &first), 0);
    EXPECT_FALSE(PocketWeightsConverter::convertUnlessCurrent(source, converted, testsupport::testEnv()));
    struct stat second {};
    ASSERT_EQ(::stat(converted.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino) << "a current file is left as it is";
    ForeignFile{.version = 99}.write(converted);
    EXPECT_TRUE(PocketWeightsConverter::convertUnlessCurrent(source, converted, testsupport::testEnv()));
    // The foreign file holds just "w", so finding "f16" proves that the contents were replaced and
    // not merely the version.
    EXPECT_TRUE(PocketWeights::load(converted).contains("f16"));
}

// Converts in a child process whose files may not grow past 64 KiB, so that
// the write stops partway: killed by SIGXFSZ, or with the signal ignored,
// failing with EFBIG. The child's exit status.
int convertCutShort(const fs::path& source, const fs::path& destination, bool killed) {
    // The size limit and the signal setting apply to a whole process and the limit cannot simply
    // be raised again, so they are set in a child. The result is the raw wait status, to be read
    // with the WIFSIGNALED and WIFEXITED macros.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        // The exit codes tell the outcomes apart: 2 if the limit could not be set, 0 if the
        // conversion failed with an AurenError, 3 if it succeeded in spite of the limit. _exit
        // ends the child without running the exit handlers it inherited from the test program.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        try {
            PocketWeightsConverter::convert(source, destination, testsupport::testEnv());
        } catch (const AurenError&) {
            ::_exit(0);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Runs four combinations: killed or failing, each with and without an earlier conversion in place.
// The destination must afterwards be exactly what it was before, either absent or the earlier
// file.
TEST(PocketWeightsConverter, AnInterruptedConversionLeavesNoFileTakenForAGoodOne) {
    for (const bool killed : {true, false}) {
        for (const bool earlier : {false, true}) {
            const testsupport::TemporaryFolder folder;
            const fs::path source = folder.path() / "model.safetensors";
            const fs::path converted = folder.path() / "model.gguf";
            // An earlier conversion of other weights stays whole until a new
            // one replaces it.
            if (earlier) {
                // The tensor has another name than the one converted later, so the file's contents
                // tell which conversion produced it.
                writeSafetensors(source, {{"earlier", "F32", {1}, bytesOf32({0x3F800000u})}});
                PocketWeightsConverter::convert(source, converted, testsupport::testEnv());
            }
            // 65536 floats take 256 KiB, four times the child's limit, so the write cannot finish.
            // The source itself is written by the parent, which has no such limit.
            std::vector<std::uint32_t> many(64 * 1024, 0x3F800000u);
            writeSafetensors(source, {{"big", "F32", {many.size()}, bytesOf32(many)}});
            const int status = convertCutShort(source, converted, killed);
            const std::string when =
                std::string(killed ? "killed" : "failed") + (earlier ? " over an earlier file" : "");
            if (killed) {
                // The signal must be the one for exceeding the file size; a child that died of
                // something else would not have tested the interruption.
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << when << ": " << status;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << when << ": " << status;
            }
            EXPECT_EQ(fs::exists(converted), earlier) << when;
            // Checked apart from the file's existence, since this answer decides whether the next
            // load converts again.
            EXPECT_EQ(PocketWeightsConverter::isCurrent(converted), earlier) << when;
            if (earlier) EXPECT_TRUE(PocketWeights::load(converted).contains("earlier")) << when;
            // Counts everything in the folder, hidden files included: from 1 after a failure with
            // no earlier file up to 3 after a kill with one.
            std::size_t entries = 0;
            for (const auto& entry : fs::directory_iterator(folder.path())) {
                (void)entry;
                ++entries;
            }
            // The source, the earlier file, and only after a kill the hidden
            // temporary file it left.
            EXPECT_EQ(entries, 1u + (earlier ? 1u : 0u) + (killed ? 1u : 0u)) << when;
            // The next conversion starts afresh and publishes a whole file.
            PocketWeightsConverter::convert(source, converted, testsupport::testEnv());
            // Reading all 65536 values back shows that a leftover temporary file does not disturb
            // the next conversion.
            EXPECT_EQ(PocketWeights::load(converted).values("big", {static_cast<std::int64_t>(many.size())}).size(),
                      many.size())
                << when;
        }
    }
}

}  // namespace PocketWeightsConverterTests
}  // namespace auren
