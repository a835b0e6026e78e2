#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AurenDiarization/Engine/GateActivations.hpp"

namespace auren {
namespace GateActivationsTests {

TEST(GateActivationsTest, vectorFormsStayWithinTheirStatedErrorOfTheExactFunctions) {
    // Every value from −30 to 30 in steps of 1/1024, the tails and values
    // near the boundary of tanh's two forms, in a count that is not a whole
    // number of vectors.
    std::vector<float> inputs;
    for (int step = -30 * 1024; step <= 30 * 1024; ++step) inputs.push_back(static_cast<float>(step) / 1024.0f);
    for (const float extra : {-100.0f, -88.5f, 88.5f, 100.0f, 0.62499f, 0.625f, 0.62501f, -0.625f, 1e-7f, -1e-30f}) {
        inputs.push_back(extra);
    }
    struct Case {
        const char* what;
        void (*vector)(std::span<float>, VectorKernel);
        double (*exact)(double);
        // Where the relative error is bounded: sigmoid above −80 (below, its
        // value nears F32's smallest), tanh below 0.625.
        bool (*relativeBounded)(double);
    };
    const std::vector<Case> cases = {
        {"sigmoid", GateActivations::sigmoid, [](double x) { return 1 / (1 + std::exp(-x)); },
         [](double x) { return x > -80; }},
        {"tanh", GateActivations::tanh, [](double x) { return std::tanh(x); },
         [](double x) { return std::fabs(x) < 0.625; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        auto values = inputs;
        each.vector(values, VectorKernel::best);
        double worstAbsolute = 0, worstRelative = 0;
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            const double exact = each.exact(inputs[index]);
            const double error = std::fabs(values[index] - exact);
            worstAbsolute = std::max(worstAbsolute, error);
            if (each.relativeBounded(inputs[index])) {
                worstRelative = std::max(worstRelative, exact == 0 ? error : error / std::fabs(exact));
            }
        }
        EXPECT_LE(worstAbsolute, 3e-7);
        EXPECT_LE(worstRelative, 1e-6);
        auto portable = inputs;
        each.vector(portable, VectorKernel::portable);
        for (std::size_t index = 0; index < inputs.size(); index += 997) {
            EXPECT_NEAR(portable[index], each.exact(inputs[index]), 1e-7) << inputs[index];
        }
    }
}

}  // namespace GateActivationsTests
}  // namespace auren
