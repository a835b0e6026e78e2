/*
 * Converts a Whisper checkpoint with the C++ converter and walks through the resulting whisper.cpp
 * file byte by byte: header, mel filters, vocabulary, tensors. The file has no index, so each part
 * is found by adding up the lengths before it, and one wrong length would upset everything after
 * it. The first test compares the result with the Python converter's file, the second gives the
 * converter damaged or mismatched input, and the third rewrites a good file's vocabulary and
 * expects the model setup to refuse it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenWhisper/WhisperCheckpointConverter.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Support/TestEnv.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/ThrownMessage.hpp"

// The product's own conversion of openai/whisper-tiny, read back and set
// beside the file the test tools' Python converter makes of the same
// checkpoint (an independent implementation, checked by its own reader).

namespace auren {
namespace WhisperCheckpointConversionTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TestModelFile;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// Keeps the four fetched files together, so that files() can hand their paths to the converter.
struct TinyCheckpoint {
    TestModelFile safetensors;
    TestModelFile config;
    TestModelFile vocabulary;
    TestModelFile preprocessor;

    WhisperCheckpointFiles files() const {
        // The order is weights, config, vocabulary, preprocessor. All four are paths, so swapping
        // two of them would still compile.
        return {safetensors.path, config.path, vocabulary.path, preprocessor.path};
    }
};

std::string fileBytes(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()};
}

std::int32_t int32At(const std::string& bytes, std::size_t at) {
    std::int32_t value = 0;
    // Copied because `at` need not be aligned: token texts of any length come before many of the
    // numbers. The bytes are taken in the host's order, and the caller must make sure that four of
    // them exist at `at`.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Where the mel table of a whisper.cpp file begins (after magic, header and
// its two dimensions) and how many floats it holds.
constexpr std::size_t melStart = 4 + 11 * 4 + 8;

TEST(WhisperCheckpointConversion, TheTinyCheckpointBecomesTheFileThePythonConverterMakes) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(safetensors, models.fetch("openai/whisper-tiny", "model.safetensors"));
    AUREN_REQUIRE_TEST_MODEL(config, models.fetch("openai/whisper-tiny", "config.json"));
    AUREN_REQUIRE_TEST_MODEL(vocabulary, models.fetch("openai/whisper-tiny", "vocab.json"));
    AUREN_REQUIRE_TEST_MODEL(preprocessor, models.fetch("openai/whisper-tiny", "preprocessor_config.json"));
    // The F16 variant, since the converter's output is in that type and the two files are compared
    // byte for byte.
    AUREN_REQUIRE_TEST_MODEL(python, models.converted(TestModelConversions::whisperTiny("f16")));
    const TinyCheckpoint checkpoint{safetensors, config, vocabulary, preprocessor};

    const TemporaryFolder folder;
    const fs::path output = folder.path() / "ggml-tiny.bin";
    WhisperCheckpointConverter::convert({checkpoint.files(), output, nullptr, {}, SystemEnv::host()});
    const std::string ours = fileBytes(output);
    const std::string theirs = fileBytes(python.path);

    // Header: magic, 11 numbers (F16 file type), mel dimensions 80 × 201.
    ASSERT_GT(ours.size(), melStart);
    // These are the first 56 bytes: 4 of magic, 44 of header and 8 of mel dimensions. The table
    // behind them is left out here because its floats may differ in the last place.
    EXPECT_EQ(ours.substr(0, melStart), theirs.substr(0, melStart));
    // The file type is the last of the 11 numbers, at offset 4 + 40 = 44. The two mel dimensions
    // follow at 48 and 52.
    EXPECT_EQ(int32At(ours, 4 + 10 * 4), 1) << "file type F16";
    EXPECT_EQ(int32At(ours, 4 + 11 * 4), 80);
    EXPECT_EQ(int32At(ours, 4 + 11 * 4 + 4), 201);

    // The mel table equals the published filters to 1 ulp.
    std::ifstream published(preprocessor.path);
    const nlohmann::json filters = nlohmann::json::parse(published)["mel_filters"];
    ASSERT_EQ(filters.size(), 80U);
    // Differences are counted, so a wrong table gives one failure and not up to 16080 of them.
    std::size_t differ = 0;
    for (std::size_t band = 0; band < 80; ++band) {
        for (std::size_t bin = 0; bin < 201; ++bin) {
            float value = 0;
            // The table is stored band after band. Band 79, bin 200 is float 79 * 201 + 200 =
            // 16079, the last of 16080.
            std::memcpy(&value, ours.data() + melStart + (band * 201 + bin) * 4, 4);
            if (!WhisperCheckpointConverter::withinUlps(value, static_cast<float>(filters[band][bin].get<double>()), 1))
                ++differ;
        }
    }
    EXPECT_EQ(differ, 0U);

    // The vocabulary and every tensor (names, types, shapes, data) are the
    // Python converter's bytes.
    const std::size_t afterMels = melStart + 80 * 201 * 4;
    // The mel table takes 64320 bytes, so the vocabulary begins at 56 + 64320 = 64376 in both
    // files. The equal sizes are asserted first, because everything from there on is compared as
    // one run of bytes.
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours.compare(afterMels, std::string::npos, theirs, afterMels, std::string::npos) == 0)
        << "the vocabulary or the tensors differ from the Python converter's";

    // Read back: 50257 tokens, then 167 tensors, F32 exactly where whisper.cpp keeps float32.
    std::size_t at = afterMels;
    ASSERT_EQ(int32At(ours, at), 50257);
    at += 4;
    bool blank = false;
    for (int token = 0; token < 50257; ++token) {
        // Each token is a 32-bit length followed by that many bytes, without a terminator, so " "
        // takes five bytes in the file.
        const auto length = static_cast<std::size_t>(int32At(ours, at));
        blank = blank || ours.substr(at + 4, length) == " ";
        at += 4 + length;
    }
    // whisper.cpp needs a token that is a single space. The last test below shows a model being
    // refused for lacking it.
    EXPECT_TRUE(blank);
    int tensors = 0;
    // A tensor is stored as three numbers (dimensions, name length, type), then its shape, its
    // name and its data, with no padding. The loop ends exactly at the file's size only if every
    // one of these lengths was right.
    while (at < ours.size()) {
        const std::int32_t dims = int32At(ours, at);
        const auto length = static_cast<std::size_t>(int32At(ours, at + 4));
        const std::int32_t type = int32At(ours, at + 8);
        std::int64_t count = 1;
        std::vector<std::int32_t> shape;
        for (std::int32_t dim = 0; dim < dims; ++dim) {
            shape.push_back(int32At(ours, at + 12 + 4 * static_cast<std::size_t>(dim)));
            count *= shape.back();
        }
        at += 12 + 4 * static_cast<std::size_t>(dims);
        const std::string name = ours.substr(at, length);
        at += length;
        // Tensors with one dimension stay F32. The two convolution biases are stored with two
        // dimensions, {1, 384}, so they must be named here, as must the positional embeddings.
        const bool f32 = dims < 2 || name == "encoder.positional_embedding" || name == "decoder.positional_embedding" ||
                         name == "encoder.conv1.bias" || name == "encoder.conv2.bias";
        // In ggml's numbering 0 is F32 and 1 is F16.
        EXPECT_EQ(type, f32 ? 0 : 1) << name;
        // ggml lists the fastest-changing dimension first, the reverse of PyTorch: an embedding of
        // 51865 rows by 384 columns reads {384, 51865}.
        if (name == "decoder.token_embedding.weight") EXPECT_EQ(shape, (std::vector<std::int32_t>{384, 51865}));
        if (name == "encoder.conv1.weight") EXPECT_EQ(shape, (std::vector<std::int32_t>{3, 80, 384}));
        if (name == "encoder.conv1.bias") EXPECT_EQ(shape, (std::vector<std::int32_t>{1, 384}));
        // Four bytes per F32 value, two per F16. The weight of shape {3, 80, 384} has 92160 values
        // and so takes 184320 bytes.
        at += static_cast<std::size_t>(count * (type == 0 ? 4 : 2));
        ++tensors;
    }
    EXPECT_EQ(at, ours.size());
    // 11 tensors lie outside the layers; each of the 4 encoder layers has 15 and each of the 4
    // decoder layers 24, which makes 11 + 60 + 96 = 167.
    EXPECT_EQ(tensors, 11 + 15 * 4 + 24 * 4);
}

// A cut model.safetensors, or another model's config.json beside it, is
// refused with one sentence naming the file.
TEST(WhisperCheckpointConversion, ACutOrMismatchedTinyCheckpointIsRefusedNamingTheFile) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(safetensors, models.fetch("openai/whisper-tiny", "model.safetensors"));
    AUREN_REQUIRE_TEST_MODEL(config, models.fetch("openai/whisper-tiny", "config.json"));
    AUREN_REQUIRE_TEST_MODEL(baseConfig, models.fetch("openai/whisper-base", "config.json"));
    AUREN_REQUIRE_TEST_MODEL(vocabulary, models.fetch("openai/whisper-tiny", "vocab.json"));
    const TemporaryFolder folder;
    const fs::path cut = folder.path() / "model.safetensors";
    fs::copy_file(safetensors.path, cut);
    // The copy is cut, never the cached file. A safetensors file lists its tensors at the start,
    // so after halving the list is still there and names tensors whose data is gone.
    fs::resize_file(cut, static_cast<std::uintmax_t>(safetensors.size / 2));
    const struct {
        std::string what;
        fs::path weights;
        fs::path config;
        std::string message;
    } cases[] = {
        {"cut", cut, config.path, "The Whisper checkpoint's file model.safetensors is damaged (tensor "},
        {"base's config", safetensors.path, baseConfig.path,
         "The Whisper checkpoint's model.safetensors holds the tensor model.encoder.embed_positions.weight in another "
         "shape than its config.json gives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path output = folder.path() / "ggml-model.bin";
        const std::string message = testsupport::thrownMessage([&] {
            WhisperCheckpointConverter::convert(
                {{c.weights, c.config, vocabulary.path, std::nullopt}, output, nullptr, {}, SystemEnv::host()});
        });
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // A full stop followed by a space would mean a second sentence. The dots in file and
        // tensor names have no space after them.
        EXPECT_EQ(message.find(". "), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(output));
    }
}

// GPT-2's character for each byte, as UTF-8.
std::string characterOfByte(unsigned char byte) {
    // The table is built on the first call and kept for the later ones, as the function runs once
    // for every byte of the vocabulary.
    static const std::vector<std::string> characters = [] {
        std::vector<std::string> table(256);
        // Bytes without a printable character of their own take the code points from 256 upwards
        // in order. The bytes 0 to 32 come first, so the space, byte 32, becomes 256 + 32 = 288.
        unsigned extra = 256;
        for (unsigned b = 0; b < 256; ++b) {
            const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || b >= 0xAE;
            const unsigned point = printable ? b : extra++;
            std::string text;
            if (point < 0x80) {
                text += static_cast<char>(point);
            } else {
                // Two bytes are enough for every point here, as 68 bytes are remapped and the
                // highest point is 323. For 288 they are 0xC0 | 4 = 0xC4 and 0x80 | 32 = 0xA0.
                text += static_cast<char>(0xC0 | (point >> 6));
                text += static_cast<char>(0x80 | (point & 0x3F));
            }
            table[b] = text;
        }
        return table;
    }();
    return characters[byte];
}

// The Python converter's file with its vocabulary written as GPT-2's
// characters instead of the bytes they stand for: whisper.cpp loads it, and
// its first decode would abort the process. The install's load check refuses
// it with a sentence, and installs nothing.
TEST(WhisperCheckpointConversion, AModelWhoseTokensAreNotBytesIsRefusedByTheInstallsLoadCheck) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(python, models.converted(TestModelConversions::whisperTiny("f16")));
    const std::string bytes = fileBytes(python.path);
    std::size_t at = melStart + 80 * 201 * 4;
    // Everything before the vocabulary is kept, together with the four bytes of its token count,
    // which does not change.
    std::string rewritten = bytes.substr(0, at + 4);
    const std::int32_t tokens = int32At(bytes, at);
    at += 4;
    for (std::int32_t token = 0; token < tokens; ++token) {
        const auto length = static_cast<std::size_t>(int32At(bytes, at));
        std::string characters;
        for (const char byte : bytes.substr(at + 4, length)) characters += characterOfByte(static_cast<unsigned char>(byte));
        // The length is counted anew because the text can grow: a lone space, one byte, is now
        // two.
        const auto size = static_cast<std::uint32_t>(characters.size());
        rewritten.append(reinterpret_cast<const char*>(&size), 4);
        rewritten += characters;
        at += 4 + length;
    }
    // The tensors follow unchanged. They may start at another offset, since the file is read in
    // sequence.
    rewritten += bytes.substr(at);
    const TemporaryFolder folder;
    const fs::path own = folder.path() / "ggml-tiny.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // setUp reads it.
    std::ofstream(own, std::ios::binary) << rewritten;

    WhisperModelsDependencies dependencies = WhisperModelsDependencies::live(testsupport::testEnv());
    // The pin is made from the rewritten bytes, so size and digest agree with the file and the
    // refusal has to come from loading it.
    dependencies.pin = PinnedFile{"ggml-tiny.bin", static_cast<std::int64_t>(rewritten.size()), SHA256::hex(rewritten), ""};
    const fs::path root = folder.path() / "whisper";
    const std::string message = testsupport::thrownMessage(
        [&] { WhisperModels::setUp(root, "own-model", false, own, nullptr, nullptr, dependencies); });
    EXPECT_NE(message.find("could not be loaded as a whisper.cpp model (The model's vocabulary has no token for the "
                           "blank; its tokens are not bytes), so it was not used"),
              std::string::npos)
        << message;
    EXPECT_FALSE(WhisperModels::isInstalled(root / "own-model", "own-model", dependencies.pin, testsupport::testEnv()));
    // No download folder may stay behind either, beside there being no installed model.
    EXPECT_FALSE(fs::exists(root / "own-model.download"));
}

}  // namespace WhisperCheckpointConversionTests
}  // namespace auren
