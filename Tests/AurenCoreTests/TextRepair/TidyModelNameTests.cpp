#include "AurenCore/TextRepair/TidyModelName.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace TidyModelNameTests {

TEST(TidyModelName, ANameWithoutItsSizeTakesItFromTheLabelTheFileNameOrTheParameterCount) {
    const struct {
        TidyModelName::Facts facts;
        std::string name;
    } cases[] = {
        // The size label first, then the file name, then the count.
        {{"SmolLM2 Instruct", "1.7B", 361'821'120, "SmolLM2-360M-Instruct.gguf"}, "SmolLM2 Instruct 1.7B"},
        {{"SmolLM2 Instruct", "", 361'821'120, "SmolLM2-360M-Instruct-Q8_0.gguf"}, "SmolLM2 Instruct 360M"},
        {{"SmolLM2 Instruct", "", 1'711'376'384, "SmolLM2-1.7B-Instruct-Q4_K_M.gguf"}, "SmolLM2 Instruct 1.7B"},
        {{"SmolLM2 Instruct", "", 1'711'376'384, "model.gguf"}, "SmolLM2 Instruct 1.7B"},
        {{"SmolLM2 Instruct", "", 1'711'376'384, "smollm2-1.7b-instruct-q8_0.gguf"}, "SmolLM2 Instruct 1.7B"},
        {{"SmolLM2 Instruct", "", 361'821'120, "model.gguf"}, "SmolLM2 Instruct 362M"},
        {{"Big", "", 12'000'000'000, "model.gguf"}, "Big 12B"},
        // A name that gives its size keeps it as it is.
        {{"Qwen2.5 0.5B Instruct", "", 494'032'768, "x.gguf"}, "Qwen2.5 0.5B Instruct"},
        {{"Mistral-7b-instruct", "", 7'241'732'096, "x.gguf"}, "Mistral-7b-instruct"},
        // No header name: the file name without .gguf, which may hold the size.
        {{"", "", 1'711'376'384, "SmolLM2-1.7B-Instruct-Q4_K_M.gguf"}, "SmolLM2-1.7B-Instruct-Q4_K_M"},
        {{"", "", 0, "unnamed.gguf"}, "unnamed"},
        // A count below a million says nothing; version numbers and
        // quantisations are no sizes.
        {{"tiny random llama", "", 40'000, "tiny.gguf"}, "tiny random llama"},
        {{"Phi 3.5 mini", "", 0, "Phi-3.5-mini-Q4_K_M.gguf"}, "Phi 3.5 mini"},
    };
    for (const auto& c : cases) EXPECT_EQ(TidyModelName::named(c.facts), c.name) << c.facts.fileName;
}

TEST(TidyModelName, SizesAreWordsOfTheirOwn) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Qwen3.5-9B-Q4_K_M", "9B"}, {"SmolLM2-1.7B-Instruct", "1.7B"}, {"llama 7b", "7b"},
        {"Qwen3.5", std::nullopt},   {"Q8_0", std::nullopt},           {"Llama3B", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, size] : cases) EXPECT_EQ(TidyModelName::sizeIn(name), size) << name;
    EXPECT_EQ(TidyModelName::parameterSize(999'999), std::nullopt);
    EXPECT_EQ(TidyModelName::parameterSize(999'600'000), "1B");
}

TEST(TidyModelName, AModelFileKeepsItsOwnNameMadeSafeToKeepInTheModelsFolder) {
    const std::string longStem(300, 'a');
    const std::string accents = std::string(194, 'b') + "\u00e9\u00e9";  // a cut at 195 bytes falls inside an é
    const std::pair<std::string, std::string> cases[] = {
        {"SmolLM2-1.7B-Instruct-Q4_K_M.gguf", "SmolLM2-1.7B-Instruct-Q4_K_M.gguf"},
        {"Mistral 7B.GGUF", "Mistral 7B.GGUF"},
        {"model", "model.gguf"},
        {"model.bin", "model.bin.gguf"},
        // Never hidden, never a path, never a name of the folder's own files.
        {".install.lock", "install.lock.gguf"},
        {"..", "model.gguf"},
        {"installed.json", "installed.json.gguf"},
        {"Qwen3.5-9B-Q4_K_M.gguf.download", "Qwen3.5-9B-Q4_K_M.gguf.download.gguf"},
        {"a/b\\c.gguf", "a_b_c.gguf"},
        {"line\nbreak\x1b.gguf", "line_break_.gguf"},
        {"  spaced  .gguf  ", "spaced  .gguf"},
        {"bad\xff.gguf", "bad\ufffd.gguf"},
        {"", "model.gguf"},
        // Cut at a character's end, the extension kept.
        {longStem + ".gguf", std::string(195, 'a') + ".gguf"},
        {longStem, std::string(195, 'a') + ".gguf"},
        {accents, std::string(194, 'b') + ".gguf"},
    };
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(TidyModelName::installedFileName(given), kept) << given;
        EXPECT_LE(kept.size(), TidyModelName::fileNameLargest);
        EXPECT_EQ(TidyModelName::installedFileName(kept), kept) << kept;
    }
}

}  // namespace TidyModelNameTests
}  // namespace auren
