/*
 * Checks a Whisper checkpoint as a whole and then streams it into one model file. `convert` drives
 * it: the config yields a `CheckpointShape`, from which `checkpointTensors` derives the full list
 * of tensors, and that one list serves both to check the weights and to write them. The settings,
 * filters, vocabulary, and tensor names and shapes are all checked before the output is begun, so
 * a refusal on those grounds comes before any writing. The writing goes through a
 * `CheckpointWriter`, whose last block reaches the file only through an explicit `flush`.
 */
#include "AurenWhisper/WhisperCheckpointConverter.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Kernels/EngineKernels.hpp"
#include "AurenCore/Weights/SafetensorsFile.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace fs = std::filesystem;

WhisperCheckpointFiles WhisperCheckpointFiles::in(const fs::path& folder) {
    WhisperCheckpointFiles files{folder / "model.safetensors", folder / "config.json", folder / "vocab.json",
                                 std::nullopt};
    // With the error code, a check that fails counts as "not there" instead of throwing.
    std::error_code error;
    if (fs::exists(folder / "preprocessor_config.json", error)) files.preprocessor = folder / "preprocessor_config.json";
    return files;
}

namespace WhisperCheckpointConverter {

namespace {

constexpr std::uint32_t checkpointMagic = 0x67676D6Cu;  // "ggml"
constexpr std::int32_t checkpointF32 = 0;
constexpr std::int32_t checkpointF16 = 1;
constexpr std::int32_t checkpointFileTypeF16 = 1;
// Compared with the file's size before the text is allocated, so an oversized file costs no
// memory.
constexpr std::size_t checkpointJSONLimit = 64 * 1024 * 1024;

const std::string checkpointNotUsable = ", so it cannot be converted into a whisper.cpp model.";

// The settings of config.json the file's header and tensor shapes come from.
struct CheckpointShape {
    std::int64_t vocabulary = 0;
    std::int64_t audioContext = 0;
    std::int64_t width = 0;
    std::int64_t encoderHeads = 0;
    std::int64_t encoderLayers = 0;
    std::int64_t encoderFeedForward = 0;
    std::int64_t textContext = 0;
    std::int64_t decoderHeads = 0;
    std::int64_t decoderLayers = 0;
    std::int64_t decoderFeedForward = 0;
    std::int64_t mels = 0;
};

// One tensor as the file holds it: the checkpoint's name, whisper.cpp's,
// the checkpoint's shape and the type written.
struct CheckpointTensor {
    std::string source;
    std::string target;
    std::vector<std::uint64_t> shape;
    std::int32_t type = checkpointF32;
    // Written as [d, 1] (the convolution biases).
    bool asColumn = false;
};

// Opens the file at its end, so that `tellg` gives the size, then rewinds and reads it in one go.
// The caller gets a JSON object or an exception, never an array or a bare value.
nlohmann::json checkpointJSON(const fs::path& path) {
    const std::string name = path.filename().string();
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) throw AurenError::invalidInput("The Whisper checkpoint's " + name + " cannot be read" + checkpointNotUsable);
    const std::streamoff size = stream.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > checkpointJSONLimit)
        throw AurenError::invalidInput("The Whisper checkpoint's " + name + " is too large for its kind" +
                                       checkpointNotUsable);
    std::string text(static_cast<std::size_t>(size), '\0');
    stream.seekg(0);
    // An empty file skips the read and is refused by the parse below, as text that is not JSON.
    if (size > 0 && !stream.read(text.data(), size))
        throw AurenError::invalidInput("The Whisper checkpoint's " + name + " cannot be read" + checkpointNotUsable);
    // The `false` turns parse exceptions off; broken text comes back as a discarded value, which
    // the next test catches.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw AurenError::invalidInput("The Whisper checkpoint's " + name + " is not a JSON object" +
                                       checkpointNotUsable);
    return value;
}

CheckpointShape checkpointShape(const fs::path& path) {
    const nlohmann::json config = checkpointJSON(path);
    const std::string name = path.filename().string();
    // Accepts only a whole JSON number from 1 to the limit, so 80.0 or "80" is refused just like a
    // missing key. The limits also keep every setting within the 32 bits the header gives it, and
    // the products of two settings far from overflowing 64 bits.
    const auto setting = [&](const char* key, std::int64_t limit) {
        const auto found = config.find(key);
        if (found == config.end() || !found->is_number_integer() || found->get<std::int64_t>() <= 0 ||
            found->get<std::int64_t>() > limit) {
            throw AurenError::invalidInput("The Whisper checkpoint's " + name + " gives no usable " + key +
                                           checkpointNotUsable);
        }
        return found->get<std::int64_t>();
    };
    CheckpointShape shape;
    shape.vocabulary = setting("vocab_size", 1 << 20);
    shape.audioContext = setting("max_source_positions", 1 << 16);
    shape.width = setting("d_model", 1 << 16);
    shape.encoderHeads = setting("encoder_attention_heads", 1 << 10);
    shape.encoderLayers = setting("encoder_layers", 1 << 10);
    shape.encoderFeedForward = setting("encoder_ffn_dim", 1 << 18);
    shape.textContext = setting("max_target_positions", 1 << 16);
    shape.decoderHeads = setting("decoder_attention_heads", 1 << 10);
    shape.decoderLayers = setting("decoder_layers", 1 << 10);
    shape.decoderFeedForward = setting("decoder_ffn_dim", 1 << 18);
    shape.mels = setting("num_mel_bins", 1 << 10);
    // The writer puts exactly `textTokens` tokens in the file, so the vocabulary the header
    // announces must not be smaller than that. A larger one is fine.
    if (shape.vocabulary < textTokens)
        throw AurenError::invalidInput("The Whisper checkpoint's " + name + " gives a vocab_size below " +
                                       std::to_string(textTokens) + checkpointNotUsable);
    return shape;
}

// The tensors in the order the file holds them, with the shapes config.json
// gives them.
std::vector<CheckpointTensor> checkpointTensors(const CheckpointShape& shape) {
    using Shape = std::vector<std::uint64_t>;
    const auto d = static_cast<std::uint64_t>(shape.width);
    std::vector<CheckpointTensor> tensors;
    // The type and the column flag are worked out before `target` and `dims` are moved into the
    // entry; afterwards both would be empty. The shape kept here stays the checkpoint's own,
    // because `convert` compares it with the weights; the extra 1 of a column is added only on
    // writing.
    const auto add = [&](std::string source, std::string target, Shape dims) {
        // Vectors, convolution biases and positional embeddings stay float32.
        const bool f32 = dims.size() < 2 || target == "encoder.positional_embedding" ||
                         target == "decoder.positional_embedding";
        const bool column = target == "encoder.conv1.bias" || target == "encoder.conv2.bias";
        tensors.push_back({std::move(source), std::move(target), std::move(dims),
                           f32 || column ? checkpointF32 : checkpointF16, column});
    };
    // Adds seven tensors: four square weights and three biases. For encoder layer 0,
    // `model.encoder.layers.0.self_attn.out_proj.weight` becomes
    // `encoder.blocks.0.attn.out.weight`.
    const auto attention = [&](const std::string& source, const std::string& target) {
        for (const auto& [part, name] : {std::pair{"q_proj", "query"}, std::pair{"k_proj", "key"},
                                         std::pair{"v_proj", "value"}, std::pair{"out_proj", "out"}}) {
            add(source + "." + part + ".weight", target + "." + name + ".weight", {d, d});
            // The key projection has no bias.
            if (std::string(part) != "k_proj") add(source + "." + part + ".bias", target + "." + name + ".bias", {d});
        }
    };
    // One transformer layer: 15 tensors for the encoder, and 9 more (a layer norm and a second
    // attention) when `cross` is set for the decoder.
    const auto block = [&](const std::string& source, const std::string& target, bool cross,
                           std::uint64_t feedForward) {
        for (const char* part : {"weight", "bias"})
            add(source + ".self_attn_layer_norm." + part, target + ".attn_ln." + part, {d});
        attention(source + ".self_attn", target + ".attn");
        if (cross) {
            for (const char* part : {"weight", "bias"})
                add(source + ".encoder_attn_layer_norm." + part, target + ".cross_attn_ln." + part, {d});
            attention(source + ".encoder_attn", target + ".cross_attn");
        }
        // `part` is a `std::string` here, unlike in the loops above, so that `part == "weight"`
        // compares text and not pointers. With a width of 384 and a feed-forward size of 1536, fc1
        // has the weight [1536, 384] and the bias [1536], fc2 the weight [384, 1536] and the bias
        // [384].
        for (const std::string part : {"weight", "bias"}) {
            add(source + ".fc1." + part, target + ".mlp.0." + part,
                part == "weight" ? Shape{feedForward, d} : Shape{feedForward});
            add(source + ".fc2." + part, target + ".mlp.2." + part, part == "weight" ? Shape{d, feedForward} : Shape{d});
            add(source + ".final_layer_norm." + part, target + ".mlp_ln." + part, {d});
        }
    };
    const auto mels = static_cast<std::uint64_t>(shape.mels);
    add("model.encoder.embed_positions.weight", "encoder.positional_embedding",
        {static_cast<std::uint64_t>(shape.audioContext), d});
    add("model.encoder.conv1.weight", "encoder.conv1.weight", {d, mels, 3});
    add("model.encoder.conv1.bias", "encoder.conv1.bias", {d});
    add("model.encoder.conv2.weight", "encoder.conv2.weight", {d, d, 3});
    add("model.encoder.conv2.bias", "encoder.conv2.bias", {d});
    for (const char* part : {"weight", "bias"})
        add(std::string("model.encoder.layer_norm.") + part, std::string("encoder.ln_post.") + part, {d});
    for (std::int64_t layer = 0; layer < shape.encoderLayers; ++layer)
        block("model.encoder.layers." + std::to_string(layer), "encoder.blocks." + std::to_string(layer), false,
              static_cast<std::uint64_t>(shape.encoderFeedForward));
    add("model.decoder.embed_positions.weight", "decoder.positional_embedding",
        {static_cast<std::uint64_t>(shape.textContext), d});
    add("model.decoder.embed_tokens.weight", "decoder.token_embedding.weight",
        {static_cast<std::uint64_t>(shape.vocabulary), d});
    for (const char* part : {"weight", "bias"})
        add(std::string("model.decoder.layer_norm.") + part, std::string("decoder.ln.") + part, {d});
    for (std::int64_t layer = 0; layer < shape.decoderLayers; ++layer)
        block("model.decoder.layers." + std::to_string(layer), "decoder.blocks." + std::to_string(layer), true,
              static_cast<std::uint64_t>(shape.decoderFeedForward));
    return tensors;
}

// GPT-2's map from each character that stands for a byte back to the byte.
std::map<char32_t, unsigned char> checkpointByteOfCharacter() {
    std::map<char32_t, unsigned char> bytes;
    char32_t extra = 256;
    // Printable bytes stand for themselves; the other 68 take the characters from 256 on, in byte
    // order. The bytes 0 to 32 come first, so the space (32) is U+0120 (288), and 0xAD, the last,
    // is 323. The order of the loop is therefore part of the mapping.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool printable = (byte >= '!' && byte <= '~') || (byte >= 0xA1 && byte <= 0xAC) || byte >= 0xAE;
        bytes[printable ? static_cast<char32_t>(byte) : extra++] = static_cast<unsigned char>(byte);
    }
    return bytes;
}

// The code points of UTF-8 text; none when it is not UTF-8.
std::optional<std::u32string> checkpointCodePoints(const std::string& text) {
    std::u32string points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The high bits of the first byte give the length; 0 marks a byte that cannot start a
        // character, such as a stray continuation byte. For U+0120, stored as C4 A0, the length is
        // 2, the lead leaves 4, and 4 * 64 + 32 gives 288.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // Also ends the decoding when the text stops in the middle of a character, so the loop
        // below never reads past the end.
        if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int index = 1; index < length; ++index) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(index)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        at += static_cast<std::size_t>(length);
    }
    return points;
}

// The tokens 0..50256 of vocab.json as the bytes they stand for.
std::vector<std::string> checkpointTokens(const fs::path& path) {
    const nlohmann::json vocabulary = checkpointJSON(path);
    const std::string name = path.filename().string();
    // Optional, so that a number nobody claimed can be told from a token whose text is empty.
    std::vector<std::optional<std::string>> byId(textTokens);
    for (const auto& [token, id] : vocabulary.items()) {
        if (!id.is_number_integer())
            throw AurenError::invalidInput("The Whisper checkpoint's " + name + " gives the token " + token +
                                           " no number" + checkpointNotUsable);
        const auto number = id.get<std::int64_t>();
        // Numbers outside the text tokens are skipped, not refused: they are not written from
        // here. Duplicates among them go unnoticed for the same reason.
        if (number < 0 || number >= textTokens) continue;
        if (byId[static_cast<std::size_t>(number)])
            throw AurenError::invalidInput("The Whisper checkpoint's " + name + " gives two tokens the number " +
                                           std::to_string(number) + checkpointNotUsable);
        byId[static_cast<std::size_t>(number)] = token;
    }
    static const std::map<char32_t, unsigned char> byteOf = checkpointByteOfCharacter();
    std::vector<std::string> tokens;
    tokens.reserve(textTokens);
    bool blank = false;
    for (int id = 0; id < textTokens; ++id) {
        const auto& token = byId[static_cast<std::size_t>(id)];
        if (!token)
            throw AurenError::invalidInput("The Whisper checkpoint's " + name + " has no token " + std::to_string(id) +
                                           checkpointNotUsable);
        const auto points = checkpointCodePoints(*token);
        std::string bytes;
        // Text that did not decode gives an empty loop here and is refused right after it. Each
        // character found becomes exactly one byte, so a token may hold only part of a UTF-8
        // character once it is turned back.
        for (const char32_t point : points.value_or(std::u32string{})) {
            const auto found = byteOf.find(point);
            if (found == byteOf.end())
                throw AurenError::invalidInput("The Whisper checkpoint's " + name + " holds token " +
                                               std::to_string(id) + " outside GPT-2's byte form" + checkpointNotUsable);
            bytes.push_back(static_cast<char>(found->second));
        }
        if (!points)
            throw AurenError::invalidInput("The Whisper checkpoint's " + name + " holds token " + std::to_string(id) +
                                           " that is not UTF-8" + checkpointNotUsable);
        // Compared after the mapping, so the entry that matches is the one vocab.json spells as
        // U+0120.
        blank = blank || bytes == " ";
        tokens.push_back(std::move(bytes));
    }
    // whisper.cpp looks the blank up by its text while it decodes.
    if (!blank)
        throw AurenError::invalidInput("The Whisper checkpoint's " + name + " has no token for the blank" +
                                       checkpointNotUsable);
    return tokens;
}

// Walks the file's rows in step with `computed`, which holds band after band in one vector. The
// number of rows is checked before the loop and the length of each row before its values, so
// `index` cannot run past the end of `computed`.
void checkpointCompareMels(const fs::path& path, const std::vector<float>& computed, std::int64_t mels) {
    const nlohmann::json preprocessor = checkpointJSON(path);
    const auto found = preprocessor.find("mel_filters");
    // Newer checkpoints leave the filters out; they are computed anyway.
    if (found == preprocessor.end()) return;
    const std::string name = path.filename().string();
    const std::string differ = "The mel filters of the Whisper checkpoint's " + name +
                               " differ from the ones whisper.cpp computes" + checkpointNotUsable;
    if (!found->is_array() || static_cast<std::int64_t>(found->size()) != mels) throw AurenError::invalidInput(differ);
    std::size_t index = 0;
    for (const auto& row : *found) {
        if (!row.is_array() || row.size() != static_cast<std::size_t>(frequencyBins)) throw AurenError::invalidInput(differ);
        for (const auto& value : row) {
            // One unit in the last place is allowed, for a last digit rounded differently. The
            // value is read as a double and narrowed to float first, the precision the computed
            // filters have.
            if (!value.is_number() || !withinUlps(static_cast<float>(value.get<double>()), computed[index++], 1))
                throw AurenError::invalidInput(differ);
        }
    }
}

// Buffered writes through the environment's file steps.
class CheckpointWriter {
public:
    CheckpointWriter(int fd, const SystemEnv& env, std::string shown) : fd_(fd), env_(env), shown_(std::move(shown)) {}

    void bytes(const void* data, std::size_t count) {
        const auto* from = static_cast<const char*>(data);
        while (count > 0) {
            // A full buffer is flushed at once, so there is room at the start of each turn and
            // `taken` is never 0. Data larger than a block passes through in several turns.
            const std::size_t taken = std::min(count, blockSize - buffer_.size());
            buffer_.append(from, taken);
            from += taken;
            count -= taken;
            if (buffer_.size() == blockSize) flush();
        }
    }
    // The value's bytes go out as they lie in memory, in the byte order of the machine.
    void int32(std::int32_t value) { bytes(&value, sizeof value); }
    void uint32(std::uint32_t value) { bytes(&value, sizeof value); }

    // A write may take only part of the data, so the loop goes on from where it stopped. The
    // buffer is cleared only when all of it is out.
    void flush() {
        std::size_t at = 0;
        while (at < buffer_.size()) {
            const ssize_t written = env_.files.write(fd_, buffer_.data() + at, buffer_.size() - at);
            // An interrupted call wrote nothing and is simply repeated.
            if (written < 0 && errno == EINTR) continue;
            // A write of 0 bytes sets no error, so it is reported as EIO; going on instead could
            // loop for ever.
            if (written <= 0)
                throw AurenError::io("Cannot write " + shown_ + ": " + systemReason(written < 0 ? errno : EIO) + ".");
            at += static_cast<std::size_t>(written);
        }
        buffer_.clear();
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    int fd_;
    const SystemEnv& env_;
    std::string shown_;
    std::string buffer_;
};

}  // namespace

// Maps each float to an integer so that neighbouring floats get neighbouring integers, then
// compares the distance. A NaN is near nothing, not even itself.
bool withinUlps(float a, float b, int ulps) {
    if (std::isnan(a) || std::isnan(b)) return false;
    const auto ordered = [](float value) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::int32_t>(value));
        // Negative floats grow in magnitude with their bits, so the magnitude is negated to keep
        // the order. Both zeros map to 0, and the smallest values on either side of zero map to -1
        // and 1, which are 2 apart.
        return bits < 0 ? -(bits & 0x7FFFFFFF) : bits;
    };
    return std::llabs(ordered(a) - ordered(b)) <= ulps;
}

// Computes in double throughout and narrows only the finished weight to float, since the result is
// compared almost bit for bit with a checkpoint's own filters. Rearranging the arithmetic can
// shift a last digit. `mels` must be at least 1.
std::vector<float> melFilters(int mels) {
    // Slaney's mel scale: linear below 1 kHz, logarithmic above.
    const double logStep = std::log(6.4) / 27.0;
    const auto hzToMel = [&](double hz) {
        // The two branches meet at 1000 Hz, where the linear one gives 1000 / (200 / 3) = 15, the
        // constant the logarithmic one starts from.
        return hz >= 1000.0 ? 15.0 + std::log(std::max(hz, 1e-10) / 1000.0) / logStep : hz / (200.0 / 3);
    };
    const auto melToHz = [&](double mel) {
        return mel >= 15.0 ? 1000.0 * std::exp(logStep * (mel - 15.0)) : mel * (200.0 / 3);
    };
    // numpy's linspace: start + i * step, the last point exactly the stop.
    const auto linspace = [](double start, double stop, int count) {
        std::vector<double> points(static_cast<std::size_t>(count));
        const double step = (stop - start) / (count - 1);
        for (int index = 0; index < count; ++index) points[static_cast<std::size_t>(index)] = index * step + start;
        points.back() = stop;
        return points;
    };
    const double rate = 16000.0;
    // The 201 bins from 0 to 8000 Hz lie 40 Hz apart.
    const std::vector<double> bins = linspace(0.0, rate / 2, frequencyBins);
    // Evenly spaced in mel, then turned into Hz. Each band needs a lower edge, a peak and an upper
    // edge, and shares two of them with the next band, hence `mels + 2` points: 80 bands use 82.
    std::vector<double> edges = linspace(hzToMel(0.0), hzToMel(rate / 2), mels + 2);
    for (double& edge : edges) edge = melToHz(edge);
    std::vector<float> weights(static_cast<std::size_t>(mels) * frequencyBins);
    for (int band = 0; band < mels; ++band) {
        const auto b = static_cast<std::size_t>(band);
        const double lower = edges[b + 1] - edges[b];
        const double upper = edges[b + 2] - edges[b + 1];
        // A triangle of height 1 has half its width as its area, so this factor gives each band an
        // area of 1, whatever its width.
        const double norm = 2.0 / (edges[b + 2] - edges[b]);
        for (std::size_t bin = 0; bin < static_cast<std::size_t>(frequencyBins); ++bin) {
            // With edges at 100, 200 and 300 Hz, the bin at 120 Hz rises to 0.2 and falls from
            // 1.8; the smaller, 0.2, is the height. Outside the band one of the two is negative,
            // and the maximum with 0 clears it.
            const double rising = -(edges[b] - bins[bin]) / lower;
            const double falling = (edges[b + 2] - bins[bin]) / upper;
            weights[b * frequencyBins + bin] = static_cast<float>(std::max(0.0, std::min(rising, falling)) * norm);
        }
    }
    return weights;
}

// The order matters: the small files are read first, so a wrong config or vocabulary is refused
// before the weights are opened. The stop token is looked at between these stages and again before
// each tensor is written.
void convert(const WhisperConversionRequest& request) {
    const WhisperCheckpointFiles& files = request.files;
    const auto stopped = [&] {
        if (request.token.stop_requested()) throw CancellationError();
    };
    const CheckpointShape shape = checkpointShape(files.config);
    const std::vector<float> mels = melFilters(static_cast<int>(shape.mels));
    // The computed filters are written in either case; the checkpoint's own serve only for the
    // comparison.
    if (files.preprocessor) checkpointCompareMels(*files.preprocessor, mels, shape.mels);
    const std::vector<std::string> tokens = checkpointTokens(files.vocabulary);
    stopped();

    const std::string weightsName = files.safetensors.filename().string();
    const SafetensorsFile weights = SafetensorsFile::read(
        files.safetensors, {"The Whisper checkpoint's file", ""});
    const std::vector<CheckpointTensor> tensors = checkpointTensors(shape);
    // Listed as known but not required: a checkpoint may carry the output projection or leave it
    // out, and either way it is not written.
    std::set<std::string> expected{"proj_out.weight"};
    for (const CheckpointTensor& tensor : tensors) {
        expected.insert(tensor.source);
        if (!weights.contains(tensor.source))
            throw AurenError::invalidInput("The Whisper checkpoint's " + weightsName + " lacks the tensor " +
                                           tensor.source + checkpointNotUsable);
        // The tensor is asked for in the type it is stored in, so only its shape can differ here.
        if (weights.tensor(tensor.source, weights.dtype(tensor.source)).shape != tensor.shape)
            throw AurenError::invalidInput("The Whisper checkpoint's " + weightsName + " holds the tensor " +
                                           tensor.source + " in another shape than its config.json gives" +
                                           checkpointNotUsable);
    }
    // The reverse check: a tensor left over means weights that the written model would silently
    // lack.
    for (const std::string& name : weights.names()) {
        if (!expected.contains(name))
            throw AurenError::invalidInput("The Whisper checkpoint's " + weightsName + " holds the tensor " + name +
                                           ", which does not belong to a Whisper model of its config.json" +
                                           checkpointNotUsable);
    }
    stopped();

    const SystemEnv& env = request.env;
    const std::string shown = request.output.filename().string();
    AtomicFile::writeStream(request.output, 0600, false, [&](int fd) {
        CheckpointWriter out(fd, env, shown);
        out.uint32(checkpointMagic);
        // The order of these eleven numbers is the file format. The width stands twice, once for
        // the encoder and once for the decoder, which share it. The feed-forward sizes are left
        // out; they show only in the tensor shapes.
        for (const std::int64_t value :
             {shape.vocabulary, shape.audioContext, shape.width, shape.encoderHeads, shape.encoderLayers,
              shape.textContext, shape.width, shape.decoderHeads, shape.decoderLayers, shape.mels,
              static_cast<std::int64_t>(checkpointFileTypeF16)}) {
            out.int32(static_cast<std::int32_t>(value));
        }
        out.int32(static_cast<std::int32_t>(shape.mels));
        out.int32(frequencyBins);
        out.bytes(mels.data(), mels.size() * sizeof(float));
        out.int32(textTokens);
        // The length goes before the bytes, so a token may contain any byte, zero included.
        for (const std::string& token : tokens) {
            out.uint32(static_cast<std::uint32_t>(token.size()));
            out.bytes(token.data(), token.size());
        }
        std::size_t done = 0;
        for (const CheckpointTensor& tensor : tensors) {
            stopped();
            std::vector<std::uint64_t> dims = tensor.shape;
            // Done on a copy, after the shape has been checked: a bias of [384] becomes [384, 1]
            // and is written as 1, 384.
            if (tensor.asColumn) dims.push_back(1);
            out.int32(static_cast<std::int32_t>(dims.size()));
            out.int32(static_cast<std::int32_t>(tensor.target.size()));
            out.int32(tensor.type);
            // Only the dimensions are reversed, not the data: a weight of [384, 80, 3] is
            // announced as 3, 80, 384. The last dimension of the checkpoint is the one that runs
            // fastest in memory, and the file names that one first.
            for (auto dim = dims.rbegin(); dim != dims.rend(); ++dim) out.int32(static_cast<std::int32_t>(*dim));
            out.bytes(tensor.target.data(), tensor.target.size());
            // The float copy of a tensor lives for one turn of the loop, so the copies of
            // different tensors never pile up in memory.
            const std::vector<float> values = weights.floats(tensor.source);
            if (tensor.type == checkpointF32) {
                out.bytes(values.data(), values.size() * sizeof(float));
            } else {
                std::vector<std::uint16_t> halves(values.size());
                std::transform(values.begin(), values.end(), halves.begin(), EngineKernels::toHalf);
                out.bytes(halves.data(), halves.size() * sizeof(std::uint16_t));
            }
            // Counts tensors and not bytes, and only after each is handed to the writer, so the
            // last report is exactly 1.
            ++done;
            if (request.progress) request.progress(static_cast<double>(done) / static_cast<double>(tensors.size()));
        }
        // Must run inside this callback, which is where the descriptor is available; up to a block
        // less one byte is still waiting in the buffer.
        out.flush();
    }, env);
}

}  // namespace WhisperCheckpointConverter

}  // namespace auren
