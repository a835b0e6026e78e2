/*
 * Builds small ggml graphs through EngineGraph and compares their results with sums worked out by
 * hand. The same computation runs under both placements, with and without a shared arena, and must
 * give the same values. Tensors are made first, compute then runs them, and only after that are
 * results read or the caller's memory looked at. The remaining tests cover refused sizes and the
 * lifetime of values kept by a graph.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenGgml/EngineGraph.hpp"

#include <ggml.h>

namespace auren {
namespace EngineGraphTests {

using Placement = EngineGraph::Placement;

// The wrongSize sentence is what the refusal test expects back word for word, so the two must
// change together.
EngineGraph::Options options(Placement placement, EngineGraph::Arena* arena = nullptr) {
    return {.placement = placement,
            .nodes = 64,
            .dataBytes = 1u << 16,
            .arena = arena,
            .failures = {.wrongSize = "The test graph was given values of the wrong size."}};
}

// (rows + the table's rows at two positions) * weights, summed with a tensor over the caller's
// memory, which a copy of the sum then overwrites in place.
struct SmallGraph {
    // The external tensor works directly on this vector, so it must stay alive and keep its size
    // until compute has ended.
    std::vector<float> outside{10, 20, 30, 40, 50, 60};
    std::vector<float> sum;
    std::vector<float> written;

    explicit SmallGraph(EngineGraph& graph) {
        lm_ggml_context* context = graph.context();
        // Extents are innermost first: {3, 2} is two rows of three. The rows go in as a vector and
        // the weights as a span, so both forms of input take part.
        lm_ggml_tensor* rows = graph.input(std::vector<float>{1, 2, 3, 4, 5, 6}, {3, 2});
        const std::vector<float> weights{0.5f, 0.25f, 2};
        // A single row of weights is repeated by the multiplication over both rows of the sum.
        lm_ggml_tensor* scale = graph.input(std::span<const float>(weights), {3, 1});
        // Row r of the table holds r three times: the positions pick rows 7 and 8.
        std::vector<float> table;
        for (int row = 0; row < 10; ++row) table.insert(table.end(), 3, static_cast<float>(row));
        lm_ggml_tensor* picked = lm_ggml_get_rows(context, graph.input(std::span<const float>(table), {3, 10}),
                                                  graph.positions(7, 2));
        lm_ggml_tensor* shifted = lm_ggml_add(context, rows, picked);
        lm_ggml_tensor* product = lm_ggml_mul(context, shifted, scale);
        lm_ggml_tensor* external = graph.external(outside, {3, 2});
        lm_ggml_tensor* total = lm_ggml_add(context, product, external);
        // The sum reads the external tensor and the copy writes it. This order holds because the
        // copy takes the sum as its source, so the old 10 to 60 are used before they are
        // overwritten.
        lm_ggml_tensor* copied = lm_ggml_cpy(context, total, external);
        graph.compute({total, copied}, 2);
        sum = EngineGraph::read(total);
        // Taken after compute; earlier it would still hold the starting values.
        written = outside;
    }
};

TEST(EngineGraph, BothPlacementsComputeTheSameValuesFromInputsPositionsAndTheCallersMemory) {
    // The first value is (1 + 7) * 0.5 + 10 = 14 and the last (6 + 8) * 2 + 60 = 88. All six are
    // exact in a float, so they can be compared directly.
    const std::vector<float> expected{(1 + 7) * 0.5f + 10, (2 + 7) * 0.25f + 20, (3 + 7) * 2.0f + 30,
                                      (4 + 8) * 0.5f + 40, (5 + 8) * 0.25f + 50, (6 + 8) * 2.0f + 60};
    // Declared outside the loop so that it outlives the graphs built in it. The last case reuses
    // it after the graph before has gone, and must not be disturbed by what that one left.
    EngineGraph::Arena arena;
    struct Case {
        std::string name;
        Placement placement;
        EngineGraph::Arena* arena;
    };
    for (const Case& each : {Case{"allocator", Placement::allocator, nullptr},
                             Case{"context", Placement::context, nullptr},
                             Case{"context in an arena", Placement::context, &arena},
                             Case{"the same arena again", Placement::context, &arena}}) {
        SCOPED_TRACE(each.name);
        EngineGraph graph(options(each.placement, each.arena));
        const SmallGraph computed(graph);
        EXPECT_EQ(computed.sum, expected);
        EXPECT_EQ(computed.written, expected);
    }
}

TEST(EngineGraph, AnInputOfTheWrongSizeIsRefusedWithTheEnginesSentence) {
    for (const Placement placement : {Placement::allocator, Placement::context}) {
        EngineGraph graph(options(placement));
        std::vector<float> five(5, 1.0f);
        // Five values fit neither 3 by 2, 2 by 2 nor 6. The last shape does multiply to 5, but has
        // five extents where a ggml tensor has at most four.
        for (const auto& refused : std::vector<std::function<void()>>{
                 [&] { graph.input(std::span<const float>(five), {3, 2}); },
                 [&] { graph.input(std::vector<float>(five), {2, 2}); },
                 [&] { graph.external(five, {6}); },
                 [&] { graph.input(std::span<const float>(five), {5, 1, 1, 1, 1}); }}) {
            try {
                refused();
                // Without this an accepted input would pass unnoticed. It records the failure
                // without leaving the test, so the other inputs are still tried.
                ADD_FAILURE() << "accepted";
            } catch (const AurenError& error) {
                EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
                EXPECT_EQ(std::string(error.what()), "The test graph was given values of the wrong size.");
            }
        }
    }
}

TEST(EngineGraph, WhatAnOperationKeepsLivesWithTheGraphAtOneAddress) {
    EngineGraph graph(options(Placement::allocator));
    std::vector<const int*> addresses;
    // The addresses are gathered while the graph keeps taking in values. Storage that moved as it
    // grew would leave the early pointers dangling, which reading all of them afterwards would
    // show.
    for (int index = 0; index < 100; ++index) addresses.push_back(&graph.keep<int>(index));
    for (int index = 0; index < 100; ++index) EXPECT_EQ(*addresses[static_cast<std::size_t>(index)], index);
}

}  // namespace EngineGraphTests
}  // namespace auren
