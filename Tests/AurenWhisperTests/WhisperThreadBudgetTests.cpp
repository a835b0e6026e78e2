#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperCoreReader.hpp"
#include "AurenWhisper/WhisperSpanSchedule.hpp"
#include "AurenWhisper/WhisperThreadBudget.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace WhisperThreadBudgetTests {

struct Case {
    const char* name;
    int asked;
    WhisperCoreReadings readings;
    int threads;
};

const std::vector<Case>& budgetCases() {
    static const std::vector<Case> cases = {
        {"an idle machine: every allowed core", 0, {8, 8, 0.0}, 8},
        {"hyper-threads count once", 0, {8, 4, 0.0}, 4},
        {"the load takes cores away", 0, {8, 8, 5.0}, 3},
        {"a fraction of a core rounds to the nearest", 0, {8, 8, 0.4}, 8},
        {"load and hyper-threads: the smaller", 0, {8, 4, 2.0}, 4},
        {"more load than cores: one thread", 0, {2, 2, 9.5}, 1},
        {"a machine far busier than it has cores: one thread", 0, {4, 4, 400.0}, 1},
        {"physical cores not known: the allowed ones", 0, {6, 0, 1.0}, 5},
        {"a load that is not a number: none", 0, {4, 4, std::numeric_limits<double>::quiet_NaN()}, 4},
        {"a negative load: none", 0, {4, 4, -3.0}, 4},
        {"no allowed core read: one", 0, {0, 0, 0.0}, 1},
        {"a count asked for is taken as given", 2, {16, 8, 15.0}, 2},
        {"even above the cores", 12, {4, 2, 0.0}, 12},
    };
    return cases;
}

TEST(WhisperThreadBudget, TheDecodesTakeTheCoresActuallyFree) {
    for (const Case& c : budgetCases())
        EXPECT_EQ(WhisperThreadBudget::threads(c.asked, c.readings), c.threads) << c.name;
}

TEST(WhisperThreadBudget, NoDecodeTakesMoreThanThePhysicalCoresOverTheDecodesAtOnce) {
    for (const Case& c : budgetCases()) {
        if (c.asked > 0 || c.readings.physicalCores == 0) continue;
        const int threads = WhisperThreadBudget::threads(c.asked, c.readings);
        for (std::size_t states = 1; states <= 16; ++states)
            for (std::size_t spans = 1; spans <= 20; ++spans) {
                const WhisperSpanSchedule::DecodeSplit split = WhisperSpanSchedule::decodeSplit(threads, states, spans);
                ASSERT_GT(split.workers, 0U);
                EXPECT_LE(static_cast<std::size_t>(split.threadsEach),
                          std::max<std::size_t>(1, c.readings.physicalCores / split.workers))
                    << c.name << ", " << states << " states, " << spans << " spans";
            }
    }
}

void writeLine(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

void writeCore(const std::filesystem::path& root, std::size_t cpu, int package, int core) {
    const std::filesystem::path topology =
        root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
    writeLine(topology / "physical_package_id", std::to_string(package));
    writeLine(topology / "core_id", std::to_string(core));
}

TEST(WhisperCoreReader, ReadsThePhysicalCoresOfTheAllowedCoresAndTheLoad) {
    testsupport::TemporaryFolder root;
    // Two packages of two cores with two hyper-threads each.
    const std::vector<std::vector<int>> topology = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (std::size_t cpu = 0; cpu < topology.size(); ++cpu) writeCore(root.path(), cpu, topology[cpu][0], topology[cpu][1]);
    writeLine(root / "proc/loadavg", "2.50 1.10 0.90 3/412 12345");

    EXPECT_EQ(WhisperCoreReader::read(root.path(), {0, 1, 2, 3, 4, 5, 6, 7}), (WhisperCoreReadings{8, 4, 2.5}));
    // Two hyper-threads of one core, and cores of both packages.
    EXPECT_EQ(WhisperCoreReader::read(root.path(), {0, 4}), (WhisperCoreReadings{2, 1, 2.5}));
    EXPECT_EQ(WhisperCoreReader::read(root.path(), {0, 2, 5}), (WhisperCoreReadings{3, 3, 2.5}));
    // A core without topology files: physical cores not known.
    EXPECT_EQ(WhisperCoreReader::read(root.path(), {0, 9}), (WhisperCoreReadings{2, 0, 2.5}));
}

TEST(WhisperCoreReader, AnUnreadableLoadIsNone) {
    testsupport::TemporaryFolder root;
    writeCore(root.path(), 0, 0, 0);
    EXPECT_EQ(WhisperCoreReader::read(root.path(), {0}), (WhisperCoreReadings{1, 1, 0.0}));
    for (const char* text : {"", "busy", "-1.0 0 0", "nan 1 1"})
        EXPECT_EQ(WhisperCoreReader::loadOfLastMinute(text), 0.0) << text;
    EXPECT_EQ(WhisperCoreReader::loadOfLastMinute("0.75 0.50 0.25 1/100 42"), 0.75);
}

TEST(WhisperCoreReader, ThisProcessHasAtLeastOneCore) {
    const WhisperCoreReadings readings = WhisperCoreReader::read();
    EXPECT_GE(readings.allowedCores, 1U);
    EXPECT_LE(readings.physicalCores, readings.allowedCores);
    EXPECT_GE(readings.load, 0.0);
}

}  // namespace WhisperThreadBudgetTests
}  // namespace auren
