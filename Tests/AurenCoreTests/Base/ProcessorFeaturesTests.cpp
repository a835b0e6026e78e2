#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "AurenCore/Base/ProcessorFeatures.hpp"

namespace auren {
namespace ProcessorFeaturesTests {

// The flags the kernel lists for the first processor (the features it
// found and lets programs use); empty where it lists none.
std::set<std::string> kernelFlags() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (!line.starts_with("flags")) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;) flags.insert(word);
        return flags;
    }
    return {};
}

// The features read with cpuid are the ones the kernel lists: a wrong bit
// would run vector code the processor lacks, or never run it.
TEST(ProcessorFeatures, AreTheOnesTheKernelLists) {
    const std::set<std::string> flags = kernelFlags();
    if (flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    const ProcessorFeatures& features = ProcessorFeatures::ofThisProcessor();
    EXPECT_EQ(features.avx2, flags.contains("avx2"));
    EXPECT_EQ(features.fma, flags.contains("fma") && flags.contains("avx"));
    EXPECT_EQ(features.f16c, flags.contains("f16c") && flags.contains("avx"));
    EXPECT_EQ(&features, &ProcessorFeatures::ofThisProcessor()) << "read once";
}

}  // namespace ProcessorFeaturesTests
}  // namespace auren
