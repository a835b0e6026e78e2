#include <gtest/gtest.h>

#if AUREN_MODELS_DIARIZATION

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/PinnedWeightSources.hpp"
#include "AurenDiarization/Engine/SegmentationNetwork.hpp"
#include "AurenDiarization/ModelInstallStatus.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModels.hpp"

// The speaker segmentation network on real weights: the hub's ONNX export
// converted by the test tools into the upstream segmentation checkpoint,
// installed by the speaker install (copied from the user's folder, verified
// against its pin, converted into the engine's weights file, load-checked and
// published), and one 10 s window run through the product's segmentation
// network against onnxruntime's output on the same samples; then four clips
// (noise, one voice, two overlapping voices, a window cut from a meeting) on
// the installed weights and on F32 weights, and checkpoints of a converter
// with a known fault, which the comparison must refuse.

namespace auren {
namespace SegmentationRealModelTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::TestModelFile;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// The install's table entry of the segmentation checkpoint.
const PinnedWeightSources::Entry& segmentationEntry() {
    for (const auto& entry : PinnedWeightSources::table())
        if (entry.role == "segmentation") return entry;
    throw std::logic_error("the speaker install has no segmentation weights");
}

// The one weight source of an install that holds only the segmentation
// checkpoint (the hub serves no other speaker model to the tests).
std::vector<DiarizationWeightSource> segmentationSources(const fs::path& repositoryFolder) {
    std::vector<DiarizationWeightSource> sources;
    for (const auto& source : PinnedWeightSources::sources(repositoryFolder))
        if (source.role == "segmentation") sources.push_back(source);
    return sources;
}

std::shared_ptr<const DiarizationWeights> loadWeights(const fs::path& repositoryFolder,
                                                      const std::map<std::string, std::string>& expected) {
    return DiarizationWeights::load(repositoryFolder / std::string(PinnedWeightSources::convertedName), expected);
}

// The converted checkpoint installed as the user's own folder by the speaker
// install, under a temporary models folder; the download step converts it
// into the engine's weights file as set-up does, and the load check loads
// the segmentation network from it.
struct InstalledSegmentation {
    TemporaryFolder folder;
    std::vector<PinnedFile> pinned;
    std::map<std::string, std::string> expected;

    explicit InstalledSegmentation(const TestModelFile& checkpoint) {
        const std::string relative(segmentationEntry().relativePath);
        pinned = {PinnedFile{relative, checkpoint.size, checkpoint.sha256, ""}};
        expected = PinnedWeightSources::expectedSources(pinned);
        const fs::path from = folder.path() / "from";
        fs::create_directories((from / relative).parent_path());
        fs::copy_file(checkpoint.path, from / relative);
        AtomicFile::write(std::string(DiarizationModels::revision), from / std::string(DiarizationModels::revisionMarkerName),
                          0600, testsupport::testEnv());
        const DiarizationModels::Download copy = DiarizationModels::copyFrom(from, pinned, testsupport::testEnv());
        const DiarizationModels::Download download = [&](const fs::path& destination,
                                                         const DiarizationModels::Progress& progress,
                                                         std::stop_token token) {
            copy(destination, progress, token);
            const fs::path repository = DiarizationModels::repoFolder(destination);
            DiarizationWeightsConverter::convert(segmentationSources(repository),
                                                 repository / std::string(PinnedWeightSources::convertedName),
                                                 testsupport::testEnv());
        };
        const DiarizationModels::LoadCheck check = [&](const fs::path& installed, std::stop_token) {
            (void)SegmentationNetwork::load(loadWeights(DiarizationModels::repoFolder(installed), expected));
        };
        DiarizationModels::install({.directory = directory(),
                                    .pinned = pinned,
                                    .download = download,
                                    .check = check,
                                    .progress = nullptr,
                                    .env = testsupport::testEnv()});
    }

    fs::path directory() const { return folder.path() / "models" / DiarizationModels::folderName(); }
    fs::path repository() const { return DiarizationModels::repoFolder(directory()); }
};

// The reference window and outputs (check_segmentation_checkpoint.py).
struct SegmentationReference {
    std::vector<float> samples;
    std::int64_t frames = 0;
    std::int64_t classes = 0;
    std::vector<std::vector<double>> onnxruntime;
    std::vector<std::vector<double>> asInstalled;

    explicit SegmentationReference(const fs::path& path) {
        std::ifstream in(path);
        const nlohmann::json document = nlohmann::json::parse(in);
        for (const int sample : document.at("samples")) samples.push_back(static_cast<float>(sample) / 32768.0F);
        frames = document.at("frames").get<std::int64_t>();
        classes = document.at("classes").get<std::int64_t>();
        onnxruntime = document.at("onnxruntime").get<std::vector<std::vector<double>>>();
        asInstalled = document.at("float64_as_installed").get<std::vector<std::vector<double>>>();
    }
};

// One clip of the reference (noise, one voice, two overlapping voices, a
// window cut from a meeting).
struct SegmentationClip {
    std::string name;
    std::vector<float> samples;
    std::vector<std::vector<double>> onnxruntime;
    std::vector<std::vector<double>> asInstalled;
    std::vector<std::vector<double>> asWritten;  // float64 over the F32 weights as written
};

std::vector<SegmentationClip> referenceClips(const fs::path& path) {
    std::ifstream in(path);
    const nlohmann::json document = nlohmann::json::parse(in);
    std::vector<SegmentationClip> clips;
    for (const auto& clip : document.at("clips")) {
        SegmentationClip read;
        read.name = clip.at("name").get<std::string>();
        for (const int sample : clip.at("samples")) read.samples.push_back(static_cast<float>(sample) / 32768.0F);
        read.onnxruntime = clip.at("onnxruntime").get<std::vector<std::vector<double>>>();
        read.asInstalled = clip.at("float64_as_installed").get<std::vector<std::vector<double>>>();
        read.asWritten = clip.at("float64_as_written").get<std::vector<std::vector<double>>>();
        clips.push_back(std::move(read));
    }
    return clips;
}

// The segmentation network of `checkpoint` converted as the install does
// (or with every tensor F32), from a folder of its own.
std::unique_ptr<SegmentationNetwork> convertedNetwork(const TestModelFile& checkpoint, const fs::path& folder,
                                                      DiarizationWeightsConverter::Options options = {}) {
    const std::vector<DiarizationWeightSource> sources{
        {std::string(segmentationEntry().role), checkpoint.path, segmentationEntry().format}};
    fs::create_directories(folder);
    const fs::path converted = folder / std::string(PinnedWeightSources::convertedName);
    DiarizationWeightsConverter::convert(sources, converted, testsupport::testEnv(), options);
    std::map<std::string, std::string> expected;
    expected[std::string(segmentationEntry().role)] = checkpoint.sha256;
    return SegmentationNetwork::load(DiarizationWeights::load(converted, expected));
}

struct Comparison {
    double largest = 0;
    std::int64_t otherClass = 0;  // frames whose most likely class differs
};

Comparison compare(const SegmentationNetwork::Frames& got, const std::vector<std::vector<double>>& expected) {
    Comparison result;
    for (std::int64_t frame = 0; frame < got.frames; ++frame) {
        const auto row = std::span<const float>(got.values).subspan(static_cast<std::size_t>(frame * got.width),
                                                                     static_cast<std::size_t>(got.width));
        const auto& want = expected[static_cast<std::size_t>(frame)];
        for (std::size_t index = 0; index < row.size(); ++index)
            result.largest = std::max(result.largest, std::fabs(static_cast<double>(row[index]) - want[index]));
        const auto gotClass = std::max_element(row.begin(), row.end()) - row.begin();
        const auto wantClass = std::max_element(want.begin(), want.end()) - want.begin();
        if (gotClass != wantClass) ++result.otherClass;
    }
    return result;
}

TEST(SegmentationRealModel, TheInstalledCheckpointGivesOnnxruntimesClassesOnATenSecondWindow) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(checkpoint, models.converted(TestModelConversions::segmentation()));
    AUREN_REQUIRE_TEST_MODEL(referenceFile, models.converted(TestModelConversions::segmentationReference()));
    const SegmentationReference reference(referenceFile.path);
    ASSERT_EQ(reference.samples.size(), 160000U);

    const InstalledSegmentation installed(checkpoint);
    EXPECT_EQ(DiarizationModels::status(installed.directory(), installed.pinned, testsupport::testEnv()).kind,
              ModelInstallStatus::Kind::verified);
    const auto network = SegmentationNetwork::load(loadWeights(installed.repository(), installed.expected));
    EXPECT_EQ(network->classCount(), reference.classes);
    EXPECT_EQ(network->frames().step(), 270);
    EXPECT_EQ(network->frames().count(static_cast<std::int64_t>(reference.samples.size())), reference.frames);

    const auto outputs = network->run({std::span<const float>(reference.samples)}, 2);
    ASSERT_EQ(outputs.size(), 1U);
    const auto& logp = outputs[0];
    ASSERT_EQ(logp.frames, reference.frames);
    ASSERT_EQ(logp.width, reference.classes);

    // Against a float64 pass over the same weights as the install keeps
    // them: only the engine's F32 arithmetic differs (measured 1.6e-4 over
    // the 589 frames, most of it in the LSTM's 589 steps).
    const Comparison sameWeights = compare(logp, reference.asInstalled);
    // Against onnxruntime on the ONNX file's F32 weights: the converted file
    // keeps the checkpoint's matrices in F16, which alone moves the float64
    // pass by 3.3e-3 from onnxruntime on this window (the check's
    // "as_installed_vs_onnxruntime"), so 1e-4 cannot hold here; the classes
    // must all be onnxruntime's (the smallest lead of a frame's class over
    // the next is 0.04). Measured 3.3e-3.
    const Comparison served = compare(logp, reference.onnxruntime);
    std::cout << "segmentation: largest log-probability difference " << sameWeights.largest
              << " from float64 on the installed weights, " << served.largest << " from onnxruntime" << std::endl;
    EXPECT_LT(sameWeights.largest, 5e-4);
    EXPECT_EQ(sameWeights.otherClass, 0);
    EXPECT_LT(served.largest, 1e-2);
    EXPECT_EQ(served.otherClass, 0);
}

// Every clip at once through the installed (F16) weights against
// onnxruntime, and through the same checkpoint converted with F32 weights
// against the float64 pass over those weights.
TEST(SegmentationRealModel, EveryClipMatchesOnnxruntimeAndTheFloat64PassOnF32Weights) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(checkpoint, models.converted(TestModelConversions::segmentation()));
    AUREN_REQUIRE_TEST_MODEL(referenceFile, models.converted(TestModelConversions::segmentationReference()));
    const auto clips = referenceClips(referenceFile.path);
    ASSERT_EQ(clips.size(), 4U);
    std::vector<std::span<const float>> windows;
    for (const auto& clip : clips) windows.emplace_back(clip.samples);

    const InstalledSegmentation installed(checkpoint);
    const auto network = SegmentationNetwork::load(loadWeights(installed.repository(), installed.expected));
    const auto outputs = network->run(windows, 2);
    TemporaryFolder folder;
    const auto f32 = convertedNetwork(checkpoint, folder / "f32", {.halfMatrices = false});
    const auto f32Outputs = f32->run(windows, 2);
    ASSERT_EQ(outputs.size(), clips.size());
    ASSERT_EQ(f32Outputs.size(), clips.size());
    for (std::size_t index = 0; index < clips.size(); ++index) {
        const auto& clip = clips[index];
        SCOPED_TRACE(clip.name);
        const Comparison served = compare(outputs[index], clip.onnxruntime);
        const Comparison sameWeights = compare(outputs[index], clip.asInstalled);
        const Comparison f32Weights = compare(f32Outputs[index], clip.asWritten);
        std::cout << "segmentation, " << clip.name << ": " << served.largest << " from onnxruntime, "
                  << sameWeights.largest << " from float64 on the installed weights, " << f32Weights.largest
                  << " from float64 with F32 weights" << std::endl;
        // The F16 matrices move the output by at most 8.7e-3 from
        // onnxruntime (measured, one voice); the classes must all be its.
        EXPECT_LT(served.largest, 0.02);
        EXPECT_EQ(served.otherClass, 0);
        // With F32 weights the engine stays as far from float64 as with the
        // installed ones (measured 1.3e-5 on noise, 1.3e-4 to 1.8e-4 on
        // speech): what is left is the engine's F32 arithmetic over the
        // LSTM's 589 steps, not the weights.
        EXPECT_LT(sameWeights.largest, 5e-4);
        EXPECT_LT(f32Weights.largest, 2.5e-4);
        EXPECT_EQ(f32Weights.otherClass, 0);
    }
}

// A converter that leaves the LSTM gates in ONNX's order, swaps the LSTM's
// directions or leaves a linear weight transposed gives a network the
// comparison with onnxruntime above refuses.
TEST(SegmentationRealModel, ACheckpointWithAConverterFaultFailsTheComparison) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(referenceFile, models.converted(TestModelConversions::segmentationReference()));
    const auto clips = referenceClips(referenceFile.path);
    ASSERT_EQ(clips.size(), 4U);
    const auto& overlapping = clips[2];
    ASSERT_EQ(overlapping.name, "two overlapping voices");
    TemporaryFolder folder;
    for (const std::string fault : {"gate-order", "direction-order", "transpose"}) {
        SCOPED_TRACE(fault);
        AUREN_REQUIRE_TEST_MODEL(faulty, models.converted(TestModelConversions::segmentationMutated(fault)));
        const auto network = convertedNetwork(faulty, folder / fault);
        const auto outputs = network->run({std::span<const float>(overlapping.samples)}, 2);
        ASSERT_EQ(outputs.size(), 1U);
        const Comparison served = compare(outputs[0], overlapping.onnxruntime);
        std::cout << "segmentation with the fault " << fault << ": " << served.largest << " from onnxruntime, "
                  << served.otherClass << " frames of another class" << std::endl;
        EXPECT_TRUE(served.largest >= 0.02 || served.otherClass > 0);
    }
}

}  // namespace SegmentationRealModelTests
}  // namespace auren

#endif
