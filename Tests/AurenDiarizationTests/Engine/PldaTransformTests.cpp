/*
 * Checks the speaker back end's arithmetic against values worked out by hand: centring and scaling
 * an embedding, projecting it, and scoring two projected vectors. smallArrays() supplies one valid
 * set of arrays for the projection, refusal and loading tests, which change a copy where they need
 * a variation. The scoring test builds one-dimensional arrays of its own so that the formula can
 * be written out. The last test takes the long way round: Python writes the arrays to disk, the
 * converter turns them into a weights file, the loader opens it with matching digests, and the
 * result must agree with a transform built directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/PldaTransform.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace PldaTransformTests {

// Three input values, two in the LDA space; tr swaps and scales the axes
// and lists the smaller variance first.
PldaTransform::Arrays smallArrays() {
    PldaTransform::Arrays arrays;
    arrays.mean1 = {1, 0, 0};
    // One row per input and one column per output: the second and third inputs both feed the
    // second output, so (0, .6, .8) becomes (0, 1.4).
    arrays.lda = {1, 0,  //
                  0, 1,  //
                  0, 1};
    arrays.mean2 = {-1, 0};
    arrays.mu = {0.5, 0};
    // One row per output: (a, b) gives 2b from the first row and a from the second.
    arrays.tr = {0, 2,  //
                 1, 0};
    // Entry i is the variance of row i of tr, so sorting by variance has to move both together: 3
    // belongs to the row (1, 0).
    arrays.psi = {1, 3};
    return arrays;
}

TEST(PldaTransform, TransformsAndProjectsAHandComputedEmbedding) {
    const PldaTransform transform(smallArrays());
    EXPECT_EQ(transform.inputDimension(), 3u);
    EXPECT_EQ(transform.outputDimension(), 2u);
    // phi() lists the variances largest first, so psi {1, 3} comes back as {3, 1}.
    EXPECT_EQ(transform.phi(), (std::vector<double>{3, 1}));

    // (1,3,4) - mean1 = (0,3,4), length 5, scaled to sqrt(3): (0, .6, .8)
    // sqrt(3); through lda (0, 1.4 sqrt(3)); minus mean2 (1, 1.4 sqrt(3));
    // scaled to length sqrt(2).
    const double second = 1.4 * std::sqrt(3.0), length = std::sqrt(1 + second * second);
    const std::vector<double> y = {std::sqrt(2.0) / length, std::sqrt(2.0) * second / length};
    const std::vector<double> embedding = {1, 3, 4};
    const auto x = transform.xvector(embedding);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(x[0], y[0], 1e-12);
    EXPECT_NEAR(x[1], y[1], 1e-12);

    // The row of the larger variance (tr's second row, [1 0]) comes first.
    const auto projected = transform.project(embedding);
    ASSERT_EQ(projected.size(), 2u);
    // mu comes off before tr is applied: the row (1, 0) gives y0 - 0.5, and the row (0, 2) gives 2
    // * y1 because mu's second value is 0.
    EXPECT_NEAR(projected[0], y[0] - 0.5, 1e-12);
    EXPECT_NEAR(projected[1], 2 * y[1], 1e-12);
    // Exact equality: projecting in a batch must not change a single bit against projecting alone.
    EXPECT_EQ(transform.project(std::vector<std::vector<double>>{embedding, embedding}),
              (std::vector<std::vector<double>>{projected, projected}));
}

TEST(PldaTransform, AnEmbeddingAtTheMeanStaysFinite) {
    auto arrays = smallArrays();
    // With mean2 at zero, the second scaling meets a vector of length zero just as the first does;
    // dividing by either length would give NaN.
    arrays.mean2 = {0, 0};
    const PldaTransform transform(arrays);
    const auto projected = transform.project(std::vector<double>{1, 0, 0});
    ASSERT_EQ(projected.size(), 2u);
    // Only -mu reaches tr: the row (1, 0) gives -0.5 and the row (0, 2) gives 0.
    EXPECT_DOUBLE_EQ(projected[0], -0.5);
    EXPECT_DOUBLE_EQ(projected[1], 0.0);
}

TEST(PldaTransform, ScoresTheLikelihoodRatioOfOneSpeaker) {
    PldaTransform::Arrays arrays;
    arrays.mean1 = {0};
    arrays.lda = {1};
    arrays.mean2 = {0};
    arrays.mu = {0};
    arrays.tr = {1};
    arrays.psi = {1};
    const PldaTransform transform(arrays);
    const std::vector<double> one = {1}, minusOne = {-1}, zero = {0};
    // phi 1: -ln(3)/2 + ln 2 - (2*2 - 2)/(2*3) + 2/(2*2).
    EXPECT_NEAR(transform.score(one, one), -0.5 * std::log(3.0) + std::log(2.0) - 1.0 / 3 + 0.5, 1e-12);
    // Same value: more likely one speaker than opposite values.
    EXPECT_GT(transform.score(one, one), transform.score(one, minusOne));
    // Opposite values turn the term -1/3 into -(2*2 + 2)/(2*3) = -1, which lowers the score by
    // 2/3. Swapping the arguments must not matter, as neither vector has a special role.
    EXPECT_DOUBLE_EQ(transform.score(one, minusOne), transform.score(minusOne, one));
    // At zero both quadratic terms vanish and only the constant from the determinants is left,
    // about 0.144.
    EXPECT_NEAR(transform.score(zero, zero), -0.5 * std::log(3.0) + std::log(2.0), 1e-12);

    arrays.psi = {0};  // no variance across speakers: nothing to tell apart
    // With phi 0 the one-speaker and two-speaker models are the same distribution, so the ratio is
    // 1 and its logarithm 0.
    EXPECT_NEAR(PldaTransform(arrays).score(one, minusOne), 0.0, 1e-12);
}

TEST(PldaTransform, RefusesMisshapenArraysAndInputs) {
    // The counts follow from three inputs and two outputs: lda needs 3 * 2 = 6 values, tr 2 * 2 =
    // 4, psi 2. An emptied array is reported as empty rather than as a mismatch in another array.
    const struct {
        const char* name;
        std::function<void(PldaTransform::Arrays&)> change;
        const char* message;
    } cases[] = {
        {"lda of another size", [](auto& a) { a.lda.pop_back(); },
         "The speaker back end's array lda has 5 values where 6 belong."},
        {"tr of another size", [](auto& a) { a.tr.push_back(0); },
         "The speaker back end's array tr has 5 values where 4 belong."},
        {"psi of another size", [](auto& a) { a.psi = {1}; },
         "The speaker back end's array psi has 1 values where 2 belong."},
        {"mu empty", [](auto& a) { a.mu.clear(); }, "The speaker back end's array mu is empty."},
        {"no input", [](auto& a) { a.mean1.clear(); }, "The speaker back end's array mean1 is empty."},
        {"a NaN", [](auto& a) { a.tr[1] = std::nan(""); },
         "The speaker back end's array tr holds a value that is not a finite number."},
        {"negative variance", [](auto& a) { a.psi[0] = -1; },
         "The speaker back end's array psi holds a negative variance."},
    };
    for (const auto& each : cases) {
        // A fresh valid set per case, so the one changed array is the only possible cause of the
        // message.
        auto arrays = smallArrays();
        each.change(arrays);
        EXPECT_EQ(testsupport::thrownMessage([&] { PldaTransform transform(arrays); }), each.message) << each.name;
    }
    const PldaTransform transform(smallArrays());
    EXPECT_EQ(testsupport::thrownMessage([&] { transform.project(std::vector<double>{1, 2}); }),
              "A speaker embedding has 2 values where 3 belong.");
    // The transform has two outputs, so the one-value vector is the wrong one here.
    EXPECT_EQ(testsupport::thrownMessage([&] { transform.score(std::vector<double>{1}, std::vector<double>{1, 2}); }),
              "A projected speaker vector has the wrong number of values.");
}

// smallArrays() in the upstream files' layout (float64 in the x-vector
// transform file, float32 in the PLDA file, as NumPy saves them), without psi
// when asked, converted and loaded like the installed models.
std::unique_ptr<DiarizationWeights> upstreamWeights(const testsupport::TemporaryFolder& folder, bool withPsi) {
    // The Python lines start in column one because indentation there is syntax; argv[1] is the
    // folder and argv[2] the psi flag.
    static const char* script = R"PY(
import sys, numpy
out, with_psi = sys.argv[1], sys.argv[2] == '1'
numpy.savez(out + '/xvec_transform.npz', mean1=numpy.array([1.0, 0, 0]), mean2=numpy.array([-1.0, 0]),
            lda=numpy.array([[1.0, 0], [0, 1], [0, 1]]))
plda = dict(mu=numpy.array([0.5, 0], dtype=numpy.float32),
            tr=numpy.array([[0, 2], [1, 0]], dtype=numpy.float32))
if with_psi:
    plda['psi'] = numpy.array([1, 3], dtype=numpy.float32)
numpy.savez(out + '/plda.npz', **plda)
)PY";
    testsupport::runPythonScript(script, {folder.path().string(), withPsi ? "1" : "0"}, "the fixture script failed");
    using Format = DiarizationWeightSource::Format;
    const std::vector<DiarizationWeightSource> sources = {
        {"xvector", folder / "xvec_transform.npz", Format::numpyArchive},
        {"plda", folder / "plda.npz", Format::numpyArchive}};
    // load() takes one expected digest per role, so the files are hashed as just written and keyed
    // by the same role names that convert() gets.
    std::map<std::string, std::string> digests;
    for (const auto& source : sources) digests[source.role] = SHA256::hex(testsupport::readFileBytes(source.file));
    DiarizationWeightsConverter::convert(sources, folder / "weights.gguf", testsupport::testEnv());
    return DiarizationWeights::load(folder / "weights.gguf", digests);
}

TEST(PldaTransform, TakesItsArraysFromConvertedUpstreamFiles) {
    const testsupport::TemporaryFolder folder;
    const auto weights = upstreamWeights(folder, true);
    const auto loaded = PldaTransform::fromWeights(*weights, "xvector", "plda");
    const PldaTransform direct(smallArrays());
    // The variances 1 and 3 are exact in float32, so the trip through the files must leave phi
    // unchanged to the bit.
    EXPECT_EQ(loaded.phi(), direct.phi());
    const std::vector<double> embedding = {1, 3, 4};
    const auto expected = direct.project(embedding), actual = loaded.project(embedding);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;

    // Arrays are looked up as role, dot, name. With the roles swapped, mean1 is sought in the PLDA
    // file, which holds only mu, tr and psi.
    EXPECT_EQ(testsupport::thrownMessage([&] { PldaTransform::fromWeights(*weights, "plda", "xvector"); }),
              "The speaker weights lack the array plda.mean1.");
    // A second folder keeps the new files apart from those of the first weights. Conversion
    // accepts the file without psi; the gap shows only when the transform asks for the array.
    const testsupport::TemporaryFolder another;
    const auto withoutPsi = upstreamWeights(another, false);
    EXPECT_EQ(testsupport::thrownMessage([&] { PldaTransform::fromWeights(*withoutPsi, "xvector", "plda"); }),
              "The speaker weights lack the array plda.psi.");
}

}  // namespace PldaTransformTests
}  // namespace auren
