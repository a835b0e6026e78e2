/*
 * Checks that a function given as a template argument runs as a ggml operation inside an
 * EngineGraph. The kernels below write what they were handed into their own result, so after
 * compute the test reads back the task split, the source count and the state from plain floats.
 * One kernel takes a state and the other does not, which covers both forms of add.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenGgml/CustomOperation.hpp"
#include "AurenGgml/EngineGraph.hpp"

#include <ggml.h>

namespace auren {
namespace CustomOperationTests {

// The state handed to markRows. Its value is added to the input, so a lost or wrong state shows in
// the fourth column.
struct Offset {
    float value = 0;
};

// Each row of the result: its part, the number of parts, the sources the
// operation was given, then the first source's row plus the state's offset.
void markRows(lm_ggml_tensor* result, int part, int parts, const Offset& offset) {
    // ggml puts the innermost extent first, so ne[0] is the row length. The kernel writes four
    // columns, so the result must be at least four wide, and the indexing below takes its floats
    // to lie without gaps.
    const std::int64_t width = result->ne[0];
    const std::int64_t rows = result->ne[1];
    // The array of sources has a fixed size and may be full, so the loop that follows tests the
    // bound before it reads an entry.
    int sources = 0;
    while (sources < LM_GGML_MAX_SRC && result->src[sources] != nullptr) ++sources;
    const auto* input = static_cast<const float*>(result->src[0]->data);
    auto* out = static_cast<float*>(result->data);
    // Multiplying before dividing makes neighbouring shares meet: 6 rows in 3 parts give 0 to 2, 2
    // to 4 and 4 to 6. No row is skipped or written twice, even when the division leaves a
    // remainder.
    for (std::int64_t row = rows * part / parts; row < rows * (part + 1) / parts; ++row) {
        out[row * width] = static_cast<float>(part);
        out[row * width + 1] = static_cast<float>(parts);
        out[row * width + 2] = static_cast<float>(sources);
        out[row * width + 3] = input[row] + offset.value;
    }
}

void negateRows(lm_ggml_tensor* result, int part, int parts) {
    const auto count = lm_ggml_nelements(result);
    const auto* input = static_cast<const float*>(result->src[0]->data);
    auto* out = static_cast<float*>(result->data);
    // The same split by element: 5 values in 2 parts give 0 to 2 and 2 to 5, so the later part
    // takes the odd one.
    for (std::int64_t index = count * part / parts; index < count * (part + 1) / parts; ++index) out[index] = -input[index];
}

TEST(CustomOperation, TheKernelGetsItsStateItsSourcesUpToTheFirstNullAndItsShareOfTheTasks) {
    struct Case {
        std::string name;
        int tasks;
        bool second;
        int parts;
        int sources;
    };
    // The graph is computed with 3 threads below, so everyThread must come out as 3 parts, while a
    // fixed count of 2 or 1 must hold although more threads are there.
    for (const Case& each : {Case{"every thread, one source", CustomOperation::everyThread, false, 3, 1},
                             Case{"two tasks, two sources", 2, true, 2, 2},
                             Case{"one task", 1, true, 1, 2}}) {
        SCOPED_TRACE(each.name);
        EngineGraph graph({});
        const std::vector<float> values{1, 2, 3, 4, 5, 6};
        lm_ggml_tensor* input = graph.input(std::span<const float>(values), {6});
        lm_ggml_tensor* other = graph.input(std::span<const float>(values), {6});
        // Without the second, the null ends the sources before `other`.
        const std::vector<lm_ggml_tensor*> sources =
            each.second ? std::vector<lm_ggml_tensor*>{input, other} : std::vector<lm_ggml_tensor*>{input, nullptr, other};
        const Offset offset{0.5f};
        // The result's shape comes from the extents, not from a source: six input values become
        // six rows of four marks.
        lm_ggml_tensor* result = CustomOperation{.extents = {4, 6, 1, 1}, .sources = sources, .tasks = each.tasks}
                                     .add<markRows>(graph.context(), offset);
        graph.compute({result}, 3);
        const std::vector<float> marked = EngineGraph::read(result);
        std::vector<int> rowsOfPart(static_cast<std::size_t>(each.parts), 0);
        for (std::size_t row = 0; row < 6; ++row) {
            const float part = marked[row * 4];
            // The part is used as an index below, so a value out of range has to end the test
            // before it writes outside the vector.
            ASSERT_GE(part, 0);
            ASSERT_LT(part, each.parts);
            ++rowsOfPart[static_cast<std::size_t>(part)];
            EXPECT_EQ(marked[row * 4 + 1], each.parts);
            EXPECT_EQ(marked[row * 4 + 2], each.sources);
            // 0.5 and these small whole numbers are exact in a float, so plain equality is enough.
            EXPECT_EQ(marked[row * 4 + 3], values[row] + 0.5f);
        }
        // 6 divides evenly by 3, 2 and 1, so the shares are equal. A new case needs a part count
        // that divides 6.
        for (const int rows : rowsOfPart) EXPECT_EQ(rows, 6 / each.parts);
    }
}

TEST(CustomOperation, AKernelWithoutStateComputesFromItsSourcesAlone) {
    EngineGraph graph({.placement = EngineGraph::Placement::context, .dataBytes = 1u << 12});
    const std::vector<float> values{1, -2, 3, -4, 5};
    lm_ggml_tensor* sources[] = {graph.input(std::span<const float>(values), {5})};
    lm_ggml_tensor* result = CustomOperation{.extents = {5, 1, 1, 1}, .sources = sources}.add<negateRows>(graph.context());
    graph.compute({result}, 2);
    EXPECT_EQ(EngineGraph::read(result), (std::vector<float>{-1, 2, -3, 4, -5}));
}

}  // namespace CustomOperationTests
}  // namespace auren
