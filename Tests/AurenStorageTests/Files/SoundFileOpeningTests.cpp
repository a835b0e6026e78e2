#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SoundFileOpeningTests {

using namespace auren::testsupport;

// A short mono CAF file of 16-bit samples.
void writeSoundFile(const fs::path& path) {
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<short> samples(160, 1000);
    ASSERT_EQ(sf_writef_short(file, samples.data(), 160), 160);
    sf_close(file);
}

struct OpeningCase {
    std::string name;
    int error;
    std::string description;  // the start of the library's text
};

// A sound file, a text file and a missing one, each with what opening it alone gives.
class SoundFileOpeningFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(writeSoundFile(folder / "sound.caf"));
        writeFile(folder / "text.caf", "not audio at all");
    }

    SoundFileOpening::Opened openPath(const std::string& name) const {
        SF_INFO info{};
        return SoundFileOpening::path(folder / name, SFM_READ, info);
    }

    TemporaryFolder folder;
    const std::vector<OpeningCase> cases{{"sound.caf", SF_ERR_NO_ERROR, ""},
                                         {"text.caf", SF_ERR_UNRECOGNISED_FORMAT, "Format not recognised."},
                                         {"missing.caf", SF_ERR_SYSTEM, "System error : No such file or directory."}};
};

TEST_F(SoundFileOpeningFiles, AnOpenGivesItsHandleOrItsOwnError) {
    for (const OpeningCase& c : cases) {
        const SoundFileOpening::Opened opened = openPath(c.name);
        EXPECT_EQ(opened.file != nullptr, c.error == SF_ERR_NO_ERROR) << c.name;
        EXPECT_EQ(opened.error, c.error) << c.name;
        EXPECT_EQ(opened.description, c.description) << c.name;
        if (opened.file != nullptr) sf_close(opened.file);
    }
    {
        // The same through a descriptor and through the caller's I/O.
        const int fd = ::open((folder / "text.caf").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        SF_INFO info{};
        const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(fd, SFM_READ, info, false);
        EXPECT_EQ(opened.file, nullptr);
        EXPECT_EQ(opened.error, SF_ERR_UNRECOGNISED_FORMAT);
        ::close(fd);
    }
    {
        SF_VIRTUAL_IO io{[](void*) -> sf_count_t { return 0; }, [](sf_count_t, int, void*) -> sf_count_t { return 0; },
                         [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
                         [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
                         [](void*) -> sf_count_t { return 0; }};
        SF_INFO info{};
        const SoundFileOpening::Opened opened = SoundFileOpening::virtualIO(io, SFM_READ, info, nullptr);
        EXPECT_EQ(opened.file, nullptr);
        EXPECT_NE(opened.error, SF_ERR_NO_ERROR);
        EXPECT_FALSE(opened.description.empty());
    }
}

// The library closes the descriptor of a failed open even when told to
// leave it open; a descriptor that stays the caller's must survive it.
TEST_F(SoundFileOpeningFiles, ADescriptorIsClosedOnlyWhenItWasHandedOver) {
    for (const std::string name : {"text.caf", "sound.caf"}) {
        for (const bool handedOver : {false, true}) {
            const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            SF_INFO info{};
            const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(fd, SFM_READ, info, handedOver);
            EXPECT_EQ(opened.file != nullptr, name == "sound.caf") << name;
            if (opened.file != nullptr) {
                EXPECT_EQ(info.frames, 160) << name;
                sf_close(opened.file);
            }
            EXPECT_EQ(::fcntl(fd, F_GETFD) == -1, handedOver) << name << " handed over: " << handedOver;
            if (!handedOver) ::close(fd);
        }
    }
}

// Opens on several threads at once, failing and not: each gets what it gets
// alone, never another open's error (and ThreadSanitizer sees no race inside
// the library).
TEST_F(SoundFileOpeningFiles, OpensAtTheSameTimeEachKeepTheirOwnError) {
    constexpr int threads = 4;
    constexpr int rounds = 60;
    std::vector<std::vector<std::string>> mismatches(threads);
    {
        std::vector<std::jthread> openers;
        for (int t = 0; t < threads; ++t) {
            openers.emplace_back([this, t, &mismatches] {
                for (int round = 0; round < rounds; ++round) {
                    const OpeningCase& c = cases[static_cast<std::size_t>(t + round) % cases.size()];
                    const SoundFileOpening::Opened opened = openPath(c.name);
                    if (opened.file != nullptr) sf_close(opened.file);
                    if (opened.error != c.error || opened.description != c.description) {
                        mismatches[static_cast<std::size_t>(t)].push_back(c.name + ": " + opened.description);
                    }
                }
            });
        }
    }
    for (const std::vector<std::string>& found : mismatches) EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace SoundFileOpeningTests
}  // namespace auren
