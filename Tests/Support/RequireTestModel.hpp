#pragma once

// The test side of TestModels.hpp: a test that needs a fetched or converted
// model file gets it with
//
//     AUREN_REQUIRE_TEST_MODEL(file, models.fetch("openai/whisper-tiny", "config.json"));
//
// which declares `file` (a TestModelFile) or ends the test when the file
// cannot be had here (TestModelsUnavailable): skipped, the reason on a line of
// its own, or failed under CI=true, so that a CI run never hides them. Any
// other error fails the test as usual.
//
// When a test program skipped tests this way and none failed, it ends its
// output with the line `TestModelsSkipped::marker`, which the ctest entries
// of the models label take as "skipped" (SKIP_REGULAR_EXPRESSION).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Support/TestModels.hpp"

namespace auren::testsupport {

class TestModelsSkipped : public ::testing::EmptyTestEventListener {
public:
    static constexpr const char* marker = "The test models are not available here: the tests that need them were skipped.";

    // Runs `get`; the reason when it threw TestModelsUnavailable (noted for
    // the program's last line), nothing when it gave the file.
    static std::optional<std::string> attempt(const std::function<void()>& get) {
        try {
            get();
        } catch (const TestModelsUnavailable& missing) {
            if (!TestModels::strict()) registered().skipped = true;
            return std::string(missing.what()) +
                   (TestModels::strict() ? " (CI=true: a model the tests need must be there)" : "");
        }
        return std::nullopt;
    }

    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override {
        if (skipped && unitTest.Passed()) std::cout << marker << std::endl;
    }

private:
    static TestModelsSkipped& registered() {
        static TestModelsSkipped* const listener = [] {
            auto* made = new TestModelsSkipped;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);  // owned by GoogleTest
            return made;
        }();
        return *listener;
    }

    bool skipped = false;
};

}  // namespace auren::testsupport

#define AUREN_REQUIRE_TEST_MODEL(variable, expression)                                                   \
    ::auren::testsupport::TestModelFile variable;                                                        \
    if (const auto variable##Missing =                                                                   \
            ::auren::testsupport::TestModelsSkipped::attempt([&] { variable = (expression); })) {        \
        if (::auren::testsupport::TestModels::strict()) {                                                \
            FAIL() << *variable##Missing;                                                                \
        } else {                                                                                         \
            GTEST_SKIP() << *variable##Missing;                                                          \
        }                                                                                                \
    }
