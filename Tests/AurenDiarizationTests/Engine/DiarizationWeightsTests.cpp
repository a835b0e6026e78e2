/*
 * Converts two tiny fixture files, a torch checkpoint and a NumPy archive, into one GGUF file,
 * then checks what loads back from it and which inputs are refused. The fixture converts afresh
 * before each test, so a test can damage or overwrite the result without touching its neighbours.
 * Loading takes the converted file together with one SHA-256 digest per source role, so a load
 * that should succeed needs the digests of the very files that were converted. The refusal tests
 * compare whole error sentences, and for the converter also the destination's bytes and the
 * folder's contents.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace DiarizationWeightsTests {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::TemporaryFolder;
using Format = DiarizationWeightSource::Format;

// The order matters: tests below pick the segmentation checkpoint as element 0 and the plda
// archive as element 1.
std::vector<DiarizationWeightSource> tinySources() {
    return {{"segmentation", testsupport::upstreamFixtures() / "tiny.pt", Format::torchCheckpoint},
            {"plda", testsupport::upstreamFixtures() / "tiny.npz", Format::numpyArchive}};
}

// Hashes the fixture files as they lie on disk and keys the result by role. Each call builds a new
// map, so a test can alter one entry or erase it without affecting other expectations.
std::map<std::string, std::string> tinyDigests() {
    std::map<std::string, std::string> digests;
    for (const auto& source : tinySources()) digests[source.role] = SHA256::hex(testsupport::readFileBytes(source.file));
    return digests;
}

class DiarizationWeightsTest : public ::testing::Test {
protected:
    // An exception from the conversion fails the test here, before its body runs on a file that
    // was not written.
    void SetUp() override { DiarizationWeightsConverter::convert(tinySources(), converted_, testsupport::testEnv()); }

    // Must stay declared before converted_, whose initialiser uses it: members are initialised in
    // declaration order.
    TemporaryFolder folder_;
    fs::path converted_ = folder_ / "speaker-weights.gguf";
};

TEST_F(DiarizationWeightsTest, convertsCheckpointsAndArraysIntoOneFileOfF16WeightsAndF32Vectors) {
    const auto weights = DiarizationWeights::load(converted_, tinyDigests());

    auto names = weights->tensorNames();
    // Sorted so that the check covers which tensors exist, not the order in which the file holds
    // them.
    std::sort(names.begin(), names.end());
    // The batch counter (an integer) and the checkpoint's plain values are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"plda.mean", "plda.transform", "segmentation.big.weight",
                                               "segmentation.conv.bias", "segmentation.conv.weight", "segmentation.edges",
                                               "segmentation.fine.weight", "segmentation.norm.weight",
                                               "segmentation.shared", "segmentation.view"}));
    struct Expected {
        const char* name;
        const char* type;
        std::vector<std::int64_t> shape;
    };
    const std::vector<Expected> table = {
        {"segmentation.conv.weight", "F16", {2, 3, 4}},  {"segmentation.view", "F16", {4, 3}},
        {"segmentation.conv.bias", "F32", {2}},          {"segmentation.norm.weight", "F32", {3}},
        {"segmentation.big.weight", "F32", {2}},  // beyond F16's range: kept F32 (outer extent 1 not kept)
        {"plda.transform", "F32", {2, 3}},               {"plda.mean", "F32", {2}},
        {"segmentation.edges", "F32", {2, 1}},  // a vector stored as a column keeps its precision
    };
    // Type and shape are checked for a sample that covers each storage rule; the values follow
    // separately below.
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.name);
        const auto data = weights->tensorData(expected.name);
        // Has to be an assertion that stops the test, because the next lines dereference the
        // optional.
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->type, expected.type);
        EXPECT_EQ(data->shape, expected.shape);
    }
    const auto weight = weights->tensorData("segmentation.conv.weight")->values;
    ASSERT_EQ(weight.size(), 24u);
    // Exact equality is right although the tensor is stored as F16: eighths up to 23/8 = 2.875
    // need at most five significant bits, and a half float has eleven.
    for (std::size_t index = 0; index < 24; ++index) EXPECT_EQ(weight[index], static_cast<float>(index) / 8);
    // The source is a transposed view of a 3×4 matrix counting from 0 to 11, so element (row,
    // column) is 4 × column + row; (1, 2) gives 9, the sixth value. A converter that copied the
    // underlying storage and ignored the strides would give 0, 1, 2, 3 instead.
    EXPECT_EQ(weights->tensorData("segmentation.view")->values,
              (std::vector<float>{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));
    // The largest finite half float is 65504, so 1e5 would turn into infinity as F16.
    EXPECT_EQ(weights->tensorData("segmentation.big.weight")->values, (std::vector<float>{1e5f, 1.0f}));
    EXPECT_EQ(weights->tensorData("plda.transform")->values, (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(weights->tensorData("segmentation.conv.bias")->values, (std::vector<float>{0.5f, -1.25f}));
    // Half floats between 4096 and 8192 are 4 apart, so 4321.7 would come back as 4320 if this
    // column were stored as F16.
    EXPECT_EQ(weights->tensorData("segmentation.edges")->values, (std::vector<float>{30.0f, 4321.7f}));
}

// A checkpoint saved by pyannote.audio's training converts into the same
// weights as its bare state dict: the trainer's tensors beside the weights
// are left out.
TEST_F(DiarizationWeightsTest, aTrainingCheckpointConvertsIntoTheWeightsOfItsStateDict) {
    testsupport::writeWithTrainingTask(testsupport::upstreamFixtures() / "tiny.pt", folder_ / "trained.pt");
    const std::vector<DiarizationWeightSource> sources{
        {"segmentation", folder_ / "trained.pt", Format::torchCheckpoint}, tinySources()[1]};
    DiarizationWeightsConverter::convert(sources, folder_ / "trained.gguf", testsupport::testEnv());
    auto digests = tinyDigests();
    // Only the segmentation digest changes: the wrapped checkpoint has other bytes than tiny.pt,
    // while the plda source is the same file.
    digests["segmentation"] = SHA256::hex(testsupport::readFileBytes(folder_ / "trained.pt"));
    const auto trained = DiarizationWeights::load(folder_ / "trained.gguf", digests);
    const auto plain = DiarizationWeights::load(converted_, tinyDigests());
    // Compared without sorting, so both conversions must also list their tensors in the same
    // order.
    EXPECT_EQ(trained->tensorNames(), plain->tensorNames());
    for (const auto& name : plain->tensorNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(trained->tensorData(name)->values, plain->tensorData(name)->values);
    }
}

TEST_F(DiarizationWeightsTest, keepsF16WeightsWithinHalfPrecisionOfTheSource) {
    const auto weights = DiarizationWeights::load(converted_, tinyDigests());
    const auto fine = weights->tensorData("segmentation.fine.weight");
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->type, "F16");
    const double source[] = {0.1, 1.0 / 3, 1.0 / 3, 0.1};
    ASSERT_EQ(fine->values.size(), 4u);
    for (std::size_t index = 0; index < 4; ++index) {
        // Without this check the test would also pass if the weights had been kept as F32. Neither
        // 0.1 nor 1/3 has an exact binary form, so rounding to F16 must move them.
        EXPECT_NE(fine->values[index], static_cast<float>(source[index]));  // really rounded to F16
        // Rounding to the nearest half float is off by at most 1/2048 of the value; the bound
        // allows twice that. For 0.1 the stored value is about 0.0999756, an error of 0.000024
        // against an allowed 0.000098.
        EXPECT_NEAR(fine->values[index], source[index], source[index] / 1024);
    }
}

// The file with `replacement` written over its bytes from `skip` bytes after
// the start of `marker` on.
void patchAt(const fs::path& path, const std::string& marker, std::size_t skip, const std::string& replacement) {
    auto bytes = testsupport::readFileBytes(path);
    const auto at = bytes.find(marker);
    // Leaves only this helper, not the calling test; the failure is still recorded, and the file
    // stays as it was.
    ASSERT_NE(at, std::string::npos);
    // Replaces as many bytes as it writes, so the file keeps its length and the offsets inside it
    // stay valid.
    bytes.replace(at + skip, replacement.size(), replacement);
    testsupport::writeFileBytes(path, bytes);
}

TEST_F(DiarizationWeightsTest, refusesStaleForeignAndDamagedFiles) {
    auto otherDigest = tinyDigests();
    // Has the length of a SHA-256 digest in hex, so the load is refused for a different digest and
    // not for a malformed one.
    otherDigest["segmentation"] = std::string(64, 'a');
    auto fewerSources = tinyDigests();
    fewerSources.erase("plda");
    auto upperCase = tinyDigests();
    // Digits pass through toupper unchanged; only the letters a to f differ from the computed
    // digest.
    for (auto& character : upperCase["plda"]) character = static_cast<char>(std::toupper(character));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::map<std::string, std::string> expected;
        const char* sentenceEnd;  // nullptr: loads
    };
    const std::vector<Case> cases = {
        {"as converted", [](const fs::path&) {}, tinyDigests(), nullptr},
        {"a pinned digest in upper case", [](const fs::path&) {}, upperCase, nullptr},
        {"another segmentation source", [](const fs::path&) {}, otherDigest,
         "were converted from other segmentation weights."},
        {"a source more than expected", [](const fs::path&) {}, fewerSources, "were converted from other sources."},
        {"another converter version",
         [](const fs::path& path) {
             const std::string key = DiarizationWeightsFormat::converterVersionKey;
             // The s suffix is needed: it makes a string of one zero byte, where a plain literal
             // would convert to an empty string and patch nothing. GGUF puts a four-byte value
             // type between a key and its value, hence the 4.
             patchAt(path, key, key.size() + 4, "\x00"s);  // after the key and its type
         },
         tinyDigests(), "were written by another version of the converter."},
        {"another kind of model",
         [](const fs::path& path) { patchAt(path, DiarizationWeightsFormat::architecture, 0, "podcast"); },
         tinyDigests(), "are not speaker-model weights."},
        {"a truncated file",
         [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) - 10); }, tinyDigests(),
         "are not a readable GGUF file."},
        {"a NumPy archive in its place",
         [](const fs::path& path) { fs::copy_file(testsupport::upstreamFixtures() / "tiny.npz", path,
                                                  fs::copy_options::overwrite_existing); },
         tinyDigests(), "are not a readable GGUF file."},
        {"a missing file", [](const fs::path& path) { fs::remove(path); }, tinyDigests(), "cannot be opened."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto path = folder_ / "case.gguf";
        // Starts each case from the intact conversion, so damage does not pile up. The name stays
        // the same because the expected sentences contain it.
        fs::copy_file(converted_, path, fs::copy_options::overwrite_existing);
        each.damage(path);
        const auto message = testsupport::thrownMessage([&] { DiarizationWeights::load(path, each.expected); });
        // A case without a sentence must load, which thrownMessage reports as "no error".
        EXPECT_EQ(message, each.sentenceEnd ? "The converted speaker weights case.gguf "s + each.sentenceEnd : "no error"s);
    }
}

TEST_F(DiarizationWeightsTest, aRefusedSourceLeavesTheDestinationUntouched) {
    const auto hostile = folder_ / "hostile.pt";
    // A protocol 2 pickle that looks up os.system, pushes the four-character string "true", wraps
    // it in a tuple and calls the function with it. The literal is split after \x02 because the c
    // that follows would otherwise be read as another hex digit, and the s suffix keeps the zero
    // bytes of the length.
    testsupport::writeZip(hostile, {{"archive/data.pkl", "\x80\x02" "cos\nsystem\nX\x04\x00\x00\x00"s + "true\x85R."}});
    const auto truncated = folder_ / "truncated.npz";
    const auto npz = testsupport::readFileBytes(testsupport::upstreamFixtures() / "tiny.npz");
    // A zip archive keeps its central directory at the end, so the first half has lost it.
    testsupport::writeFileBytes(truncated, npz.substr(0, npz.size() / 2));
    struct Case {
        const char* what;
        std::vector<DiarizationWeightSource> sources;
        std::string message;
    };
    // Two cases put a good source first, so the refusal must leave the destination alone even when
    // an earlier source was acceptable.
    const std::vector<Case> cases = {
        {"a pickle naming os.system",
         {tinySources()[0], {"embedding", hostile, Format::torchCheckpoint}},
         "The model file hostile.pt names os.system, which a checkpoint may not use."},
        {"a truncated archive",
         {{"plda", truncated, Format::numpyArchive}},
         "The model file truncated.npz is not a readable zip archive."},
        {"a role given twice",
         {tinySources()[0], {"segmentation", tinySources()[1].file, Format::numpyArchive}},
         "The speaker-model sources name the role \"segmentation\" twice or not at all."},
    };
    const auto before = testsupport::readFileBytes(converted_);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(testsupport::thrownMessage([&] { DiarizationWeightsConverter::convert(each.sources, converted_,
                                                                                        testsupport::testEnv()); }),
                  each.message);
        // Checked after each case, since all of them aim at the same existing file and a later
        // case could hide an earlier overwrite.
        EXPECT_EQ(testsupport::readFileBytes(converted_), before);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // The refused conversions may leave no temporary file behind: only the two bad inputs and the
    // old conversion remain. Sorting is needed because directory iteration has no fixed order.
    EXPECT_EQ(left, (std::vector<std::string>{"hostile.pt", "speaker-weights.gguf", "truncated.npz"}));
}

}  // namespace DiarizationWeightsTests
}  // namespace auren

