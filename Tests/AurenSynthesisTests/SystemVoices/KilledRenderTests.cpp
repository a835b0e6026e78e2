// The hidden temporaries a killed `say -o` left beside its output go with the
// next render into that folder; a render still running keeps its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "AurenCore/Base/UUID.hpp"
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/SystemVoices/RenderOperation.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace KilledRenderTests {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(KilledRender, TheNextRenderRemovesWhatKilledRendersLeftAndNothingElse) {
    testsupport::TemporaryFolder folder;
    const std::string killed = newUUIDString();
    const std::string encoding = newUUIDString();
    const std::string running = newUUIDString();
    const std::string lower = newUUIDString();
    std::string lowered = lower;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        std::string name;
        bool kept;
    } files[] = {
        {".auren-" + killed + ".wav", false},
        // Killed while encoding: the PCM temporary and the m4a beside it.
        {".auren-" + encoding + ".caf", false},
        {".auren-" + encoding + ".m4a", false},
        // A render still running holds its PCM temporary's lock.
        {".auren-" + running + ".caf", true},
        {".auren-" + running + ".m4a", true},
        // Names of no render.
        {".auren-" + lowered + ".wav", true},
        {".auren-" + killed + ".mp3", true},
        {".auren-notes.caf", true},
        {"auren-" + killed + ".wav", true},
    };
    for (const auto& file : files) std::ofstream(folder / file.name) << "partial";
    const int held = ::open((folder / (".auren-" + running + ".caf")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    fs::create_symlink(folder / "elsewhere.wav", folder / (".auren-" + newUUIDString() + ".wav"));

    // Through a render of its own into the folder.
    NativeSpeechRenderer::Services services;
    services.engines = {FliteSpeechEngine::shared()};
    services.env = &testsupport::testEnv();
    const NativeSpeechRenderer renderer({}, services);
    renderer.render(SpeechRenderRequest{"Hello", "flite:slt", std::nullopt, folder / "out.wav"});

    const std::set<std::string> names = namesIn(folder.path());
    for (const auto& file : files) EXPECT_EQ(names.contains(file.name), file.kept) << file.name;
    EXPECT_TRUE(names.contains("out.wav"));
    EXPECT_EQ(names.size(), 8u);  // the kept six, the link and the output

    // Once the running render is over, its leftovers go too.
    ::close(held);
    RenderOperation::removeKilledRenders(folder.path(), testsupport::testEnv());
    EXPECT_FALSE(fs::exists(folder / (".auren-" + running + ".caf")));
    EXPECT_FALSE(fs::exists(folder / (".auren-" + running + ".m4a")));
}

}  // namespace KilledRenderTests
}  // namespace auren
