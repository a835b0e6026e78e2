/*
 * Checks the conversion between microphone choices and their option values: each choice must
 * survive a round trip, two spellings are pinned as literal text, and near misses must read back
 * as no choice at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"

namespace auren {
namespace MicrophoneArgumentTests {

TEST(MicrophoneArgument, EachChoiceHasOneOptionValueAndNothingElseReadsBack) {
    // Walking allCases brings a choice added there under the round trip without a change here.
    for (const auto& entry : allCases<MicrophoneSelection>()) {
        EXPECT_EQ(microphoneSelection(microphoneArgument(entry.value)), entry.value) << entry.rawValue;
    }
    EXPECT_EQ(microphoneArgument(MicrophoneSelection::systemDefault), "default");
    EXPECT_EQ(microphoneArgument(MicrophoneSelection::builtIn), "built-in");
    // Neither trimmed nor case-folded, and the records' raw values are not option values.
    for (const char* text : {"Default", "DEFAULT", " default", "default ", "Built-in", "builtIn", "systemDefault",
                             "built_in", ""}) {
        EXPECT_EQ(microphoneSelection(text), std::nullopt) << text;
    }
}

}  // namespace MicrophoneArgumentTests
}  // namespace auren
