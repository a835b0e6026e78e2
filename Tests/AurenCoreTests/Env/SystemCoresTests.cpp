/*
 * Checks how processor cores are counted and their times read from the files Linux offers under
 * /sys and /proc. The first tests write a small topology tree into a temporary folder or pass the
 * statistics as text, so the expected numbers are fixed. The last one samples the running machine,
 * where only relations between values can be checked.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemCores.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SystemCoresTests {

// The folders are made first because an ofstream does not create them and would fail without a
// sound.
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

TEST(SystemCores, CountsThePhysicalCoresOfTheAllowedCores) {
    testsupport::TemporaryFolder root;
    // Two packages of two cores with two hyper-threads each.
    const std::vector<std::vector<int>> topology = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (std::size_t cpu = 0; cpu < topology.size(); ++cpu) writeCore(root.path(), cpu, topology[cpu][0], topology[cpu][1]);
    // Core numbers repeat in each package, so only the pair of package and core tells cores apart:
    // 0, 2 and 5 are (0,0), (1,0) and (0,1), which makes 3, where core numbers alone would make 2.
    // One unknown core turns the whole count into 0 rather than a partial 1.
    const struct {
        std::vector<std::size_t> cpus;
        std::size_t physical;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 4},
        {{0, 4}, 1},      // two hyper-threads of one core
        {{0, 2, 5}, 3},   // cores of both packages
        {{0, 9}, 0},      // a core without topology files: not known
        {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemCores::physicalCores(root.path(), c.cpus), c.physical) << c.cpus.size();
}

TEST(SystemCores, ReadsEachCoresIdleAndWholeTime) {
    const std::string stat =
        "cpu  900 0 300 5000 100 0 0 0 0 0\n"
        "cpu0 100 10 50 1000 40 5 5 0 7 0\n"
        "cpu1 800 0 250 400\n"
        "cpu2 1 2\n"
        "cpu15 0 0 0 300 0 0 0 0\n"
        "intr 12345 0 0\n"
        "cpuX 1 2 3 4\n";
    // At 100 ticks a second, cpu0 is idle for 1000 + 40 ticks, or 10.4 s, of 100 + 10 + 50 + 1000
    // + 40 + 5 + 5 = 1210 ticks, or 12.1 s; the guest value 7 is not added again. Four values are
    // enough for a line, as cpu1 shows with 1450 ticks.
    const auto cores = SystemCores::coreTimes(stat, 100.0);
    ASSERT_EQ(cores.size(), 3U) << "the line of all cores, a short line and a line of no core are none";
    // iowait counts idle; guest time is in user's already.
    EXPECT_EQ(cores.at(0), (CoreSample::Times{10.4, 12.1}));
    EXPECT_EQ(cores.at(1), (CoreSample::Times{4.0, 14.5}));
    EXPECT_EQ(cores.at(15), (CoreSample::Times{3.0, 3.0}));
    // Without a tick rate there is nothing to divide by, so no core is reported.
    EXPECT_TRUE(SystemCores::coreTimes(stat, 0.0).empty());
    EXPECT_TRUE(SystemCores::coreTimes("", 100.0).empty());
}

TEST(SystemCores, AReadingUnderARootWithoutFilesKnowsOnlyItsCores) {
    testsupport::TemporaryFolder root;
    const CoreSample reading = SystemCores::sample(root.path(), {0, 1});
    EXPECT_EQ(reading.allowed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(reading.physicalCores, 0U);
    EXPECT_TRUE(reading.cores.empty());
}

TEST(SystemCores, ThisProcessHasAtLeastOneCoreAndItsTimes) {
    const CoreSample first = SystemCores::sample();
    ASSERT_FALSE(first.allowed.empty());
    // An upper bound is all that can be checked, since the count is 0 where the topology is not
    // known.
    EXPECT_LE(first.physicalCores, first.allowed.size());
    for (const std::size_t core : first.allowed) EXPECT_TRUE(first.cores.count(core)) << core;
    EXPECT_GT(first.at, 0.0);
    EXPECT_GT(first.processSeconds, 0.0);
    const CoreSample second = SystemCores::sample();
    // The two samples may fall within one step of a clock, so equal values are accepted.
    EXPECT_GE(second.at, first.at);
    EXPECT_GE(second.processSeconds, first.processSeconds);
}

}  // namespace SystemCoresTests
}  // namespace auren
