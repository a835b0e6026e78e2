#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeightSource.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarizationTests/Engine/EngineTestSupport.hpp"
#include "AurenDiarizationTests/Engine/PythonFixtureScript.hpp"
#include "AurenDiarizationTests/Engine/ResNetFixtureScript.hpp"
#include "AurenDiarizationTests/Engine/SegmentationTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// Tiny upstream weights of the whole engine, written into `folder` with
// Debian's python: segmentation.pt, a segmentation network whose classifier
// always says "the first local speaker alone"; embedding.pt, a ResNet of 4
// to 32 channels giving 256 values; xvec_transform.npz and plda.npz, a
// random x-vector transform and PLDA of 16 dimensions.
inline void writeTinyEngineWeights(const std::filesystem::path& folder) {
    writeSegmentationModel(folder,
                           "{'pairs': 4, 'kernel': 31, 'channels': [8, 8], 'hidden': 8, 'layers': 1, "
                           "'linear': [8], 'classes': 7, 'favour': 1}",
                           false, 0, 0, DiarizationWeightsFormat::converterVersion);
    static const char* body = R"PY(
torch.manual_seed(7)
conv('resnet.conv1', 4, 1, 3)
norm('resnet.bn1', 4)
inputs = 4
for stage in range(4):
    planes, prefix = 4 << stage, 'resnet.layer%d.0' % (stage + 1)
    conv(prefix + '.conv1', planes, inputs, 3)
    norm(prefix + '.bn1', planes)
    conv(prefix + '.conv2', planes, planes, 3)
    norm(prefix + '.bn2', planes)
    if stage > 0:
        conv(prefix + '.shortcut.0', planes, inputs, 1)
        norm(prefix + '.shortcut.1', planes)
    inputs = planes
state['resnet.seg_1.weight'] = torch.randn(256, 640) / 640 ** 0.5
state['resnet.seg_1.bias'] = 0.1 * torch.randn(256)
torch.save({'state_dict': state}, out + '/embedding.pt')
rng = numpy.random.default_rng(3)
numpy.savez(out + '/xvec_transform.npz', mean1=0.1 * rng.standard_normal(256), lda=rng.standard_normal((256, 16)),
            mean2=0.1 * rng.standard_normal(16))
numpy.savez(out + '/plda.npz', mu=0.1 * rng.standard_normal(16), tr=numpy.linalg.qr(rng.standard_normal((16, 16)))[0],
            psi=numpy.linspace(3.0, 0.5, 16))
)PY";
    runPythonScript(resNetFixtureScript(body).c_str(), {folder.string()}, "the engine fixture script failed");
}

// Converts the upstream weights a script wrote into `folder` (segmentation.pt,
// embedding.pt, xvec_transform.npz and plda.npz) into the engine's file
// <folder>/models/speaker-diarization/diarization.gguf; returns each source
// file's SHA-256 by its role, as the engine expects them.
inline std::map<std::string, std::string> convertEngineWeights(const std::filesystem::path& folder) {
    using Format = DiarizationWeightSource::Format;
    const std::vector<DiarizationWeightSource> sources = {
        {"segmentation", folder / "segmentation.pt", Format::torchCheckpoint},
        {"embedding", folder / "embedding.pt", Format::torchCheckpoint},
        {"xvector", folder / "xvec_transform.npz", Format::numpyArchive},
        {"plda", folder / "plda.npz", Format::numpyArchive}};
    std::map<std::string, std::string> digests;
    for (const auto& source : sources) digests[source.role] = SHA256::hex(readFileBytes(source.file));
    std::filesystem::create_directories(folder / "models" / "speaker-diarization");
    DiarizationWeightsConverter::convert(sources, folder / "models" / "speaker-diarization" / "diarization.gguf",
                                         testsupport::testEnv());
    return digests;
}

}  // namespace auren::testsupport
