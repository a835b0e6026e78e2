/*
 * Compares the packed matrix product with a plain double-precision sum, over shapes that do and
 * don't fill whole blocks and panels. One test goes through the row interface, with its
 * activations, residuals and division of work between threads. Another drives single blocks whose
 * inputs are scattered segments and whose sums begin at given values. Both run the best available
 * kernel and the portable one, so the two are held to the same results. The last test checks that
 * sizes which don't fit together are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "AurenDiarization/Engine/PanelMatrix.hpp"
#include "Support/NormalValues.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace PanelMatrixTests {

using Activation = PanelMatrix::Activation;

// activation(row · weightsᵀ + bias + residual) in double precision.
double plainOutput(const float* row, const std::vector<float>& weights, const std::vector<float>& bias,
                   std::int64_t depth, std::int64_t output, double residual, Activation activation, double slope) {
    // An empty bias means none, so the sum then starts at zero.
    double sum = bias.empty() ? 0.0 : bias[static_cast<std::size_t>(output)];
    // Weights are stored output by output: with a depth of 7, value 3 of output 2 is at 2 · 7 + 3
    // = 17.
    for (std::int64_t k = 0; k < depth; ++k) sum += static_cast<double>(row[k]) * weights[static_cast<std::size_t>(output * depth + k)];
    // The residual has to be added before the activation. With a sum of -2 and a residual of 3,
    // ReLU gives 1; in the other order it would give 3.
    sum += residual;
    if (activation == Activation::relu) return std::max(sum, 0.0);
    // With a slope of 0.1 a sum of -2 becomes -0.2, while positive sums pass unchanged.
    if (activation == Activation::leaky) return sum > 0 ? sum : slope * sum;
    return sum;
}

TEST(PanelMatrixTest, rowsTimesTheMatrixMatchThePlainProductForEveryShapeAndEpilogue) {
    // The stride is the distance between the starts of two input rows, counted in values, and may
    // be smaller than the depth.
    struct Case {
        const char* what;
        std::int64_t depth, outputs, rows, stride;
        Activation activation;
        bool bias, residual;
    };
    // Rows that are not whole blocks, outputs that are not whole panels, rows
    // overlapping (a stride below the depth, as the sinc filters read), depths
    // of one and of a convolution's kernel.
    const std::vector<Case> cases = {
        {"one row, one output, one value", 1, 1, 1, 1, Activation::none, false, false},
        {"a part panel and a part block", 7, 5, 4, 7, Activation::none, true, false},
        {"whole panels and blocks", 32, 32, 12, 32, Activation::relu, true, false},
        {"overlapping rows, a panel and a bit", 251, 17, 13, 10, Activation::none, false, false},
        {"leaky, many parts", 400, 60, 95, 80, Activation::leaky, true, false},
        {"a residual added before the ReLU", 72, 20, 11, 72, Activation::relu, true, true},
    };
    for (const auto& each : cases) {
        // The claimed way of sharing work is run with the best kernel; the fixed shares are run
        // with both.
        for (const auto& [kernel, claimed] : {std::pair{VectorKernel::best, false}, std::pair{VectorKernel::portable, false},
                                              std::pair{VectorKernel::best, true}}) {
            SCOPED_TRACE(std::string(each.what) + (kernel == VectorKernel::best ? " (best" : " (portable") +
                         (claimed ? ", claimed)" : ")"));
            const auto weights = testsupport::normalValues(static_cast<std::size_t>(each.depth * each.outputs), 1);
            const auto bias = each.bias ? testsupport::normalValues(static_cast<std::size_t>(each.outputs), 2) : std::vector<float>{};
            const PanelMatrix matrix(weights, each.depth, each.outputs, bias);
            // The last row needs its full depth but no stride after it. For 13 rows of 251 values
            // set 10 apart that is 12 · 10 + 251 = 371 values, and neighbouring rows have 241 in
            // common.
            const auto inputs = testsupport::normalValues(static_cast<std::size_t>((each.rows - 1) * each.stride + each.depth), 3);
            const auto residuals = testsupport::normalValues(static_cast<std::size_t>(each.rows * each.outputs), 4);
            // Outputs at a row stride wider than the outputs: nothing past them is written.
            const std::int64_t outputStride = each.outputs + 3;
            // A value the products of these inputs don't come near, so a write into the spare
            // columns shows.
            const float untouched = std::numeric_limits<float>::max();
            std::vector<float> outputs(static_cast<std::size_t>(each.rows * outputStride), untouched);
            const PanelMatrix::Rows rows{inputs.data(), each.stride};
            // The residuals are packed without spare columns, so their stride differs from that of
            // the outputs.
            const PanelMatrix::Rows residualRows{residuals.data(), each.outputs};
            PanelMatrix::Epilogue epilogue;
            epilogue.activation = each.activation;
            epilogue.slope = 0.1f;
            // Three threads' shares, computed one after another: fixed shares,
            // or claimed from one counter (here the first claims them all).
            std::atomic<std::int64_t> claims{0};
            // The shares together must cover the whole product, so the results are checked after
            // the last one. The counter starts at zero for each product and is passed to all three
            // shares, since a used counter would leave nothing to claim.
            for (int thread = 0; thread < 3; ++thread) {
                const PanelMatrix::Share share{thread, 3, claimed ? &claims : nullptr};
                matrix.multiplyRows(rows, each.rows, {outputs.data(), outputStride}, epilogue, share,
                                    each.residual ? &residualRows : nullptr, kernel);
            }
            double worst = 0;
            for (std::int64_t row = 0; row < each.rows; ++row) {
                for (std::int64_t output = 0; output < outputStride; ++output) {
                    const float actual = outputs[static_cast<std::size_t>(row * outputStride + output)];
                    // Columns past the outputs must still hold the marker exactly; they have no
                    // expected product and are skipped.
                    if (output >= each.outputs) {
                        EXPECT_EQ(actual, untouched) << "row " << row << " past the outputs at " << output;
                        continue;
                    }
                    const double residual = each.residual ? residuals[static_cast<std::size_t>(row * each.outputs + output)] : 0.0;
                    const double expected = plainOutput(inputs.data() + row * each.stride, weights, bias, each.depth,
                                                        output, residual, each.activation, 0.1);
                    // Relative for large values and absolute near zero: an expected value of 0,
                    // common after ReLU, divides by 1 and not by 0.
                    worst = std::max(worst, std::fabs(actual - expected) / (1 + std::fabs(expected)));
                }
            }
            // F32 sums of up to 400 products of unit size.
            EXPECT_LE(worst, 2e-5);
        }
    }
}

TEST(PanelMatrixTest, aBlockSumsItsSegmentsFromItsStartValues) {
    // Three segments of four values, each row's runs anywhere: what a
    // convolution's kernel rows read, and the LSTM's gates starting from the
    // input's projection.
    const std::int64_t depth = 12, outputs = 19;
    const auto weights = testsupport::normalValues(depth * outputs, 5);
    const PanelMatrix matrix(weights, depth, outputs);
    const auto inputs = testsupport::normalValues(3 * 4 * PanelMatrix::blockRows, 6);
    // Each row has room for two whole panels of start values, more than the 19 outputs that are
    // compared.
    const auto starts = testsupport::normalValues(PanelMatrix::blockRows * 2 * PanelMatrix::panelWidth, 7);
    // Row i's segment s: the run of four values at ((2 − s) · blockRows + i) · 4.
    const auto run = [&](int segment, int row) {
        return inputs.data() + ((2 - segment) * PanelMatrix::blockRows + row) * 4;
    };
    const auto start = [&](int row) { return starts.data() + row * 2 * PanelMatrix::panelWidth; };
    for (const auto kernel : {VectorKernel::best, VectorKernel::portable}) {
        // The row count must not exceed blockRows, since the inputs and start values are laid out
        // for one block.
        for (const int rows : {1, 5, 6}) {
            SCOPED_TRACE(std::to_string(rows) + " rows" + (kernel == VectorKernel::best ? " (best)" : " (portable)"));
            std::vector<float> out(static_cast<std::size_t>(rows * outputs), 0.0f);
            // The block holds pointers into the buffers and owns nothing, so out is given its full
            // size before the pointers are taken.
            PanelMatrix::Block block;
            block.rows = rows;
            block.segments = 3;
            for (int row = 0; row < rows; ++row) {
                for (int segment = 0; segment < 3; ++segment) block.input[segment][row] = run(segment, row);
                block.start[row] = start(row);
                block.output[row] = out.data() + row * outputs;
            }
            // The first panel, then the rest.
            matrix.multiplyBlock(block, 0, 1, {}, kernel);
            // The panel range excludes its end, so the two calls cover each panel once. The second
            // call goes on from the same block, which shows that a block can be computed in parts.
            matrix.multiplyBlock(block, 1, matrix.panels(), {}, kernel);
            for (int row = 0; row < rows; ++row) {
                for (std::int64_t output = 0; output < outputs; ++output) {
                    // This matrix has no bias, so the sum begins at the row's start value alone.
                    double expected = start(row)[output];
                    for (int segment = 0; segment < 3; ++segment) {
                        for (int k = 0; k < 4; ++k) {
                            // Segments count as one long row against the weights: value 1 of
                            // segment 2 meets weight 2 · 4 + 1 = 9 of the output.
                            expected += static_cast<double>(run(segment, row)[k]) *
                                        weights[static_cast<std::size_t>(output * depth + segment * 4 + k)];
                        }
                    }
                    EXPECT_NEAR(out[static_cast<std::size_t>(row * outputs + output)], expected, 1e-5)
                        << "row " << row << " output " << output;
                }
            }
        }
    }
}

TEST(PanelMatrixTest, refusesWeightsAndBiasesOfTheWrongSize) {
    const std::vector<float> six(6, 1.0f);
    const std::string refusal = "The speaker engine was given a weight matrix of the wrong size.";
    // Six weights can't fill 4 · 2 = 8 places.
    EXPECT_EQ(testsupport::thrownMessage([&] { PanelMatrix(six, 4, 2); }), refusal);
    // The weights fit here, but three bias values don't match two outputs.
    EXPECT_EQ(testsupport::thrownMessage([&] { PanelMatrix(six, 3, 2, std::vector<float>(3, 0.0f)); }), refusal);
    // A matrix without depth or outputs is refused as well, and does not count as empty.
    EXPECT_EQ(testsupport::thrownMessage([&] { PanelMatrix(six, 0, 0); }), refusal);
    // The same six weights are accepted as 3 by 2, and two outputs still take up one whole panel.
    EXPECT_EQ(PanelMatrix(six, 3, 2).panels(), 1);
}

}  // namespace PanelMatrixTests
}  // namespace auren
