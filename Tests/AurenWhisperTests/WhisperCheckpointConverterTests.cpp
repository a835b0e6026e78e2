/*
 * Converts a tiny Whisper checkpoint written to a temporary folder and checks the resulting model
 * file, the refusals and the stop. A small reader written here parses the output by itself, so the
 * converter is not checked against its own code. The failure tests change the checkpoint before it
 * is written or damage its files afterwards, then look at the error and at the place where the
 * output would be. Each test has its own folder, so they can run in any order.
 */
#include "AurenWhisper/WhisperCheckpointConverter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TinyWhisperCheckpoint.hpp"

// The conversion of a transformers Whisper checkpoint on a checkpoint small
// enough to write here; the real tiny checkpoint is converted in
// Tests/ModelsTests/WhisperCheckpointConversionTests.cpp.

namespace auren {
namespace WhisperCheckpointConverterTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TinyWhisperCheckpoint;

// A whisper.cpp model file's tensors: name → (type, dimensions innermost
// first), with the token count and the header's eleven numbers.
struct ReadBack {
    std::vector<std::int32_t> header;
    std::int32_t tokens = 0;
    std::vector<std::string> tokenBytes;
    std::map<std::string, std::pair<std::int32_t, std::vector<std::int32_t>>> tensors;
    // Names in file order, which the map loses because it sorts by name.
    std::vector<std::string> order;
    // True if the last tensor ends exactly at the end of the file.
    bool endsWhole = false;
};

// Walks the file front to back: magic, eleven numbers, mel filters, tokens, then tensors until the
// bytes run out. The layout has no index, so one wrong size shifts everything after it. Integers
// are taken in the host's byte order.
ReadBack readBack(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    const auto int32 = [&] {
        if (at + 4 > bytes.size()) throw std::runtime_error("the file ends early");
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    };
    ReadBack read;
    if (static_cast<std::uint32_t>(int32()) != 0x67676D6Cu) throw std::runtime_error("no ggml magic");
    for (int index = 0; index < 11; ++index) read.header.push_back(int32());
    const std::int32_t mels = int32();
    const std::int32_t bins = int32();
    // The filter values are skipped, not checked; each takes four bytes.
    at += static_cast<std::size_t>(mels) * static_cast<std::size_t>(bins) * 4;
    read.tokens = int32();
    for (std::int32_t token = 0; token < read.tokens; ++token) {
        const auto length = static_cast<std::size_t>(int32());
        read.tokenBytes.push_back(bytes.substr(at, length));
        at += length;
    }
    while (at < bytes.size()) {
        const std::int32_t dims = int32();
        const std::int32_t length = int32();
        const std::int32_t type = int32();
        std::vector<std::int32_t> shape;
        std::int64_t count = 1;
        for (std::int32_t dim = 0; dim < dims; ++dim) {
            shape.push_back(int32());
            count *= shape.back();
        }
        const std::string name = bytes.substr(at, static_cast<std::size_t>(length));
        // Type 0 takes four bytes a value and the other type two: {3, 80, 4} in type 1 is 960
        // values, 1920 bytes. The data is stepped over without being read.
        at += static_cast<std::size_t>(length) + static_cast<std::size_t>(count * (type == 0 ? 4 : 2));
        read.tensors[name] = {type, shape};
        read.order.push_back(name);
    }
    // A last tensor cut short puts the position past the end without a throw, so only this
    // comparison shows it.
    read.endsWhole = at == bytes.size();
    return read;
}

void convert(const fs::path& folder, const fs::path& output) {
    WhisperCheckpointConverter::convert({WhisperCheckpointFiles::in(folder), output, nullptr, {}, SystemEnv::host()});
}

// A layer's self-attention has 7 tensors (weight and bias for query, value and output, weight
// alone for key), its norm 2, and the two linear layers with their norm 6, which makes 15. A
// decoder layer adds cross-attention and its norm, 7 + 2, for 24.
TEST(WhisperCheckpointConverter, WritesTheHeaderByteTokensAndTensorsWhisperCppLoads) {
    const TemporaryFolder folder;
    TinyWhisperCheckpoint().write(folder.path() / "checkpoint");
    std::vector<double> progress;
    WhisperCheckpointConverter::convert({WhisperCheckpointFiles::in(folder.path() / "checkpoint"),
                                         folder.path() / "ggml-tiny.bin",
                                         [&](double fraction) { progress.push_back(fraction); },
                                         {}, SystemEnv::host()});
    const ReadBack read = readBack(folder.path() / "ggml-tiny.bin");
    EXPECT_TRUE(read.endsWhole);
    // vocabulary, audio context and width, heads, layers; text context, width, heads, layers; mels; F16.
    EXPECT_EQ(read.header, (std::vector<std::int32_t>{51865, 2, 4, 1, 1, 3, 4, 1, 1, 80, 1}));
    // Stops the test on a wrong count, since the lines below index into the tokens. It is smaller
    // than the header's vocabulary of 51865, which the embedding's rows follow.
    ASSERT_EQ(read.tokens, 50257);
    // The vocabulary spells the blank as the two bytes C4 A0, so a plain space here shows that
    // GPT-2's byte form was decoded.
    EXPECT_EQ(read.tokenBytes[220], " ");
    EXPECT_EQ(read.tokenBytes['a'], "a");
    EXPECT_EQ(read.tokenBytes[1000], "t1000");
    // 11 + 15 per encoder layer + 24 per decoder layer; the tied output projection is not written.
    EXPECT_EQ(read.tensors.size(), 11U + 15U + 24U);
    EXPECT_EQ(read.order.front(), "encoder.positional_embedding");
    // Dimensions run innermost first, so the embedding of 51865 rows by 4 reads {4, 51865}. The
    // weight matrices listed are type 1; biases, norms and positional embeddings stay type 0.
    // Convolution biases carry an extra dimension of 1, unlike the other biases.
    const struct {
        std::string name;
        std::int32_t type;
        std::vector<std::int32_t> dims;
    } cases[] = {
        {"encoder.positional_embedding", 0, {4, 2}},
        {"decoder.positional_embedding", 0, {4, 3}},
        {"encoder.conv1.weight", 1, {3, 80, 4}},
        {"encoder.conv1.bias", 0, {1, 4}},
        {"encoder.conv2.bias", 0, {1, 4}},
        {"decoder.token_embedding.weight", 1, {4, 51865}},
        {"encoder.blocks.0.attn.query.weight", 1, {4, 4}},
        {"encoder.blocks.0.attn.query.bias", 0, {4}},
        {"decoder.blocks.0.cross_attn.key.weight", 1, {4, 4}},
        {"decoder.blocks.0.cross_attn_ln.bias", 0, {4}},
        {"decoder.blocks.0.mlp.0.weight", 1, {4, 8}},
        {"decoder.blocks.0.mlp.2.weight", 1, {8, 4}},
        {"decoder.blocks.0.mlp_ln.weight", 0, {4}},
        {"encoder.ln_post.weight", 0, {4}},
        {"decoder.ln.bias", 0, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read.tensors.contains(c.name));
        EXPECT_EQ(read.tensors.at(c.name).first, c.type);
        EXPECT_EQ(read.tensors.at(c.name).second, c.dims);
    }
    EXPECT_FALSE(read.tensors.contains("encoder.blocks.0.attn.key.bias"));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

// Each fault is refused with one sentence naming the file, and nothing is
// left where the model file would be.
TEST(WhisperCheckpointConverter, RefusesACheckpointThatIsNotAWhisperModelNamingTheFile) {
    // Each case breaks one thing and leaves the rest valid, so the message can be tied to that
    // fault. Replacing the blank by x220, for example, keeps id 220 in use, so the complaint is
    // about the blank and not about a missing id.
    const struct {
        std::string what;
        std::function<void(TinyWhisperCheckpoint&)> change;
        // Applied to the written folder.
        std::function<void(const fs::path&)> damage;
        std::string names;
    } cases[] = {
        {"a setting missing", [](TinyWhisperCheckpoint& c) { c.config.erase("d_model"); }, nullptr,
         "config.json gives no usable d_model"},
        {"a token missing", [](TinyWhisperCheckpoint& c) { c.vocabulary.erase("t1000"); }, nullptr,
         "vocab.json has no token 1000"},
        {"a token in plain characters", [](TinyWhisperCheckpoint& c) { c.vocabulary.erase("t1000"); c.vocabulary["中"] = 1000; },
         nullptr, "vocab.json holds token 1000 outside GPT-2's byte form"},
        {"no blank", [](TinyWhisperCheckpoint& c) { c.vocabulary.erase("\xC4\xA0"); c.vocabulary["x220"] = 220; },
         nullptr, "vocab.json has no token for the blank"},
        {"a tensor missing", [](TinyWhisperCheckpoint& c) { c.tensors.erase("model.decoder.layers.0.fc2.bias"); },
         nullptr, "model.safetensors lacks the tensor model.decoder.layers.0.fc2.bias"},
        {"a tensor of another shape", [](TinyWhisperCheckpoint& c) { c.tensors["model.encoder.conv2.bias"] = {5}; },
         nullptr, "model.safetensors holds the tensor model.encoder.conv2.bias in another shape than its config.json gives"},
        {"an unknown tensor", [](TinyWhisperCheckpoint& c) { c.tensors["model.encoder.extra"] = {4}; }, nullptr,
         "model.safetensors holds the tensor model.encoder.extra"},
        {"a cut file", nullptr,
         [](const fs::path& folder) {
             fs::resize_file(folder / "model.safetensors", fs::file_size(folder / "model.safetensors") - 100);
         },
         "model.safetensors is damaged ("},
        {"other mel filters", nullptr,
         [](const fs::path& folder) {
             // The zero filters form a full table of 80 by 201, so it is their values that differ.
             std::vector<std::vector<double>> filters(80, std::vector<double>(201, 0.0));
             std::ofstream(folder / "preprocessor_config.json")
                 << nlohmann::json{{"mel_filters", filters}}.dump();
         },
         "preprocessor_config.json differ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder folder;
        TinyWhisperCheckpoint checkpoint;
        // The order matters: change edits the checkpoint in memory and would do nothing after
        // write, while damage needs the files on disk.
        if (c.change) c.change(checkpoint);
        checkpoint.write(folder.path() / "checkpoint");
        if (c.damage) c.damage(folder.path() / "checkpoint");
        const std::string message = testsupport::thrownMessage([&] {
            convert(folder.path() / "checkpoint", folder.path() / "ggml-model.bin");
        });
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(".")) << message;
        // Dots inside file and tensor names are not followed by a space, so they do not count as
        // the end of a sentence.
        EXPECT_EQ(message.find(". "), std::string::npos) << "one sentence: " << message;
        EXPECT_FALSE(fs::exists(folder.path() / "ggml-model.bin"));
    }
}

// The stop is requested from inside the third progress call, in the middle of the work. The
// conversion must notice it before reporting progress again, so the count stays at 3, and it must
// end with CancellationError instead of returning normally.
TEST(WhisperCheckpointConverter, AStopEndsTheConversionWithNothingWritten) {
    const TemporaryFolder folder;
    TinyWhisperCheckpoint().write(folder.path() / "checkpoint");
    std::stop_source stop;
    int tensors = 0;
    WhisperConversionRequest request{WhisperCheckpointFiles::in(folder.path() / "checkpoint"),
                                     folder.path() / "ggml-model.bin", [&](double) {
                                         if (++tensors == 3) stop.request_stop();
                                     },
                                     stop.get_token(), SystemEnv::host()};
    EXPECT_THROW(WhisperCheckpointConverter::convert(request), CancellationError);
    EXPECT_EQ(tensors, 3);
    EXPECT_FALSE(fs::exists(folder.path() / "ggml-model.bin"));
}

}  // namespace WhisperCheckpointConverterTests
}  // namespace auren
