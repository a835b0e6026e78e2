/*
 * Plants a small model tree in a temporary folder, damages it in one way per case and checks which
 * install status comes back. The table tests hand named cases to one runner, which takes the pins
 * from the same tree object that wrote the files, so disk and pins agree until a case breaks
 * something. The later tests leave the files intact and vary the pin list instead, then check the
 * digest over such a list and the JSON form of a status.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"
#include "DiarizationTestSupport.hpp"

namespace auren {
namespace DiarizationModelsStatusTests {

using namespace auren::testsupport;

const std::string marker(DiarizationModels::revisionMarkerName);

struct StatusCase {
    const char* name;
    // Receives an install path at which nothing exists yet and must create all that the case
    // needs.
    std::function<void(const SpeakerModelTree& tree, const fs::path& directory)> make;
    ModelInstallStatus expected;
    std::string summary;
};

fs::path repoOf(const fs::path& directory) { return DiarizationModels::repoFolder(directory); }

void expectStatuses(const std::vector<StatusCase>& cases) {
    const SpeakerModelTree tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path directory = folder / "speaker-diarization@000000000000";
        c.make(tree, directory);
        const auto status = DiarizationModels::status(directory, tree.pins(), testEnv());
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(status.summary(), c.summary);
    }
}

TEST(DiarizationModelsStatus, AFolderWithoutTraceOfAnInstallIsNotInstalledAndACompleteOneVerified) {
    const auto repo = repoOf;
    expectStatuses({
        {"absent", [](const SpeakerModelTree&, const fs::path&) {}, ModelInstallStatus::notInstalled(), "not installed"},
        {"a plain file", [](const SpeakerModelTree&, const fs::path& d) { writeFile(d, "x"); },
         ModelInstallStatus::notInstalled(), "not installed"},
        {"empty", [](const SpeakerModelTree&, const fs::path& d) { fs::create_directories(d); },
         ModelInstallStatus::notInstalled(), "not installed"},
        {"a stray file but no marker and no pinned file",
         [&](const SpeakerModelTree&, const fs::path& d) {
             // A `plda-parameters.json` beside the repository folder is no trace of an install by
             // itself. The same file next to a planted tree is reported as damage in the next
             // test.
             fs::create_directories(repo(d));
             writeFile(repo(d) / "stray", "x");
             writeFile(d / "plda-parameters.json", "x");
         },
         ModelInstallStatus::notInstalled(), "not installed"},
        {"complete", [](const SpeakerModelTree& t, const fs::path& d) { t.plant(d); }, ModelInstallStatus::verified(),
         "verified"},
        {"marker with a line feed",
         [](const SpeakerModelTree& t, const fs::path& d) { t.plant(d, std::string(DiarizationModels::revision) + "\n"); },
         ModelInstallStatus::verified(), "verified"},
        {"extra files in the repository folder",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             writeFile(repo(d) / "extra.json", "{}");
         },
         ModelInstallStatus::verified(), "verified"},
    });
}

TEST(DiarizationModelsStatus, EveryDamagedFileIsListed) {
    const auto repo = repoOf;
    // The marker comes first, then the paths in the order of pins(), which is byte order: 'E'
    // (0x45) sorts before 'c' (0x63).
    const std::vector<std::string> everything{marker, "Embedding.mlmodelc/weights/weight.bin", "config.json",
                                              "plda-parameters.json"};
    expectStatuses({
        {"no marker", [](const SpeakerModelTree& t, const fs::path& d) { t.plant(d, std::nullopt); },
         ModelInstallStatus::corrupt({marker}), "damaged (1 file)"},
        {"another revision", [](const SpeakerModelTree& t, const fs::path& d) { t.plant(d, "feedface"); },
         ModelInstallStatus::corrupt({marker}), "damaged (1 file)"},
        {"a marker of 1,025 bytes",
         [](const SpeakerModelTree& t, const fs::path& d) {
             // Pads with 1025 - 40 = 985 spaces, which gives 1,025 bytes for a revision of 40
             // characters. The text still begins with the right revision, yet the marker counts as
             // damaged, while a single trailing line feed is accepted.
             t.plant(d, std::string(DiarizationModels::revision) + std::string(1025 - 40, ' '));
         },
         ModelInstallStatus::corrupt({marker}), "damaged (1 file)"},
        {"right size, wrong content",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             // Two bytes like the planted `{}`, so the size agrees and only the digest can reveal
             // the change.
             writeFile(repo(d) / "config.json", "[]");
         },
         ModelInstallStatus::corrupt({"config.json"}), "damaged (1 file)"},
        {"wrong size",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             writeFile(repo(d) / "config.json", "{ }");
         },
         ModelInstallStatus::corrupt({"config.json"}), "damaged (1 file)"},
        {"a missing file",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             fs::remove(repo(d) / "plda-parameters.json");
         },
         ModelInstallStatus::corrupt({"plda-parameters.json"}), "damaged (1 file)"},
        {"a link on the way to a file",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             // The bytes stay intact and reachable through the link, so the link alone causes the
             // refusal. The problem is listed under the pinned path of the file, not under the
             // linked folder.
             fs::rename(repo(d) / "Embedding.mlmodelc", d / "elsewhere");
             fs::create_directory_symlink(d / "elsewhere", repo(d) / "Embedding.mlmodelc");
         },
         ModelInstallStatus::corrupt({"Embedding.mlmodelc/weights/weight.bin"}), "damaged (1 file)"},
        {"a link as the file",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             fs::rename(repo(d) / "config.json", d / "config.real");
             fs::create_symlink(d / "config.real", repo(d) / "config.json");
         },
         ModelInstallStatus::corrupt({"config.json"}), "damaged (1 file)"},
        {"plda-parameters.json beside the repository folder",
         [](const SpeakerModelTree& t, const fs::path& d) {
             t.plant(d);
             // Problem paths are relative to the repository folder, hence the leading `../` in the
             // expected entry.
             writeFile(d / "plda-parameters.json", "{}");
         },
         ModelInstallStatus::corrupt({"../plda-parameters.json"}), "damaged (1 file)"},
        {"the repository folder a link",
         [&](const SpeakerModelTree& t, const fs::path& d) {
             // The complete tree goes into a sibling folder and is reached only through a link.
             // Marker and files could all be read that way, and still all four are listed.
             t.plant(d.string() + ".real");
             fs::create_directories(d);
             fs::create_directory_symlink(repo(d.string() + ".real"), repo(d));
         },
         ModelInstallStatus::corrupt(everything), "damaged (4 files)"},
        {"the repository folder a plain file",
         [&](const SpeakerModelTree&, const fs::path& d) {
             fs::create_directories(d);
             // A plain file in place of the repository folder counts as damage, whereas one in
             // place of the install folder itself means not installed.
             writeFile(repo(d), "x");
         },
         ModelInstallStatus::corrupt(everything), "damaged (4 files)"},
    });
}

TEST(DiarizationModelsStatus, AnEmptyPinnedListIsNeverVerified) {
    TemporaryFolder folder;
    const fs::path directory = folder / "models";
    SpeakerModelTree().plant(directory);
    // The tree is complete, marker included, so the empty pin list alone keeps the status from
    // being verified. The problem list is empty too, which gives the count of 0 in the summary.
    const auto status = DiarizationModels::status(directory, {}, testEnv());
    EXPECT_EQ(status, ModelInstallStatus::corrupt({}));
    EXPECT_EQ(status.summary(), "damaged (0 files)");
    EXPECT_EQ(status.doctorValue(), "damaged");
}

TEST(DiarizationModelsStatus, APinnedDigestInUpperCaseStillMatchesAndAnUnsafePathIsAProblem) {
    TemporaryFolder folder;
    const fs::path directory = folder / "models";
    const SpeakerModelTree tree;
    tree.plant(directory);
    auto pins = tree.pins();
    for (auto& pin : pins) std::transform(pin.sha256.begin(), pin.sha256.end(), pin.sha256.begin(), ::toupper);
    EXPECT_EQ(DiarizationModels::status(directory, pins, testEnv()), ModelInstallStatus::verified());
    // The three good pins stay in the list, and only the path that climbs out of the repository
    // folder is reported, spelled as it was given.
    pins.push_back(PinnedFile{"../config.json", 2, pins[0].sha256, ""});
    EXPECT_EQ(DiarizationModels::status(directory, pins, testEnv()), ModelInstallStatus::corrupt({"../config.json"}));
}

TEST(DiarizationModelsStatus, TheTreeDigestIsTheHashOfTheSortedLinesWhateverTheOrder) {
    const auto pins = SpeakerModelTree().pins();
    std::string lines;
    // pins() is already sorted by path, so plain concatenation gives the expected text: path, tab,
    // decimal size, tab, digest, line feed.
    for (const auto& pin : pins) lines += pin.relativePath + "\t" + std::to_string(pin.size) + "\t" + pin.sha256 + "\n";
    EXPECT_EQ(ModelTreeDigest::digest(pins), diarizationSHA256(lines));
    auto shuffled = pins;
    std::reverse(shuffled.begin(), shuffled.end());
    // Order and letter case change together here, so the digest must undo both to agree with the
    // first result.
    for (auto& pin : shuffled) std::transform(pin.sha256.begin(), pin.sha256.end(), pin.sha256.begin(), ::toupper);
    EXPECT_EQ(ModelTreeDigest::digest(shuffled), ModelTreeDigest::digest(pins));
    EXPECT_EQ(ModelTreeDigest::digest({}), diarizationSHA256(""));
    // A path sorts before a longer one that begins with it (the tab is below every printable byte).
    const std::vector<PinnedFile> prefixed{{"a.b", 1, std::string(64, 'a'), ""}, {"a", 1, std::string(64, 'b'), ""}};
    EXPECT_EQ(ModelTreeDigest::digest(prefixed),
              diarizationSHA256("a\t1\t" + std::string(64, 'b') + "\na.b\t1\t" + std::string(64, 'a') + "\n"));
}

TEST(DiarizationModelsStatus, TheStatusEncodesAsOneString) {
    EXPECT_EQ(nlohmann::json(ModelInstallStatus::notInstalled()).dump(), "\"notInstalled\"");
    EXPECT_EQ(nlohmann::json(ModelInstallStatus::verified()).dump(), "\"verified\"");
    // The list of damaged files does not reach the JSON, and the word is `damaged`, not the name
    // of the factory function.
    EXPECT_EQ(nlohmann::json(ModelInstallStatus::corrupt({"a"})).dump(), "\"damaged\"");
}

}  // namespace DiarizationModelsStatusTests
}  // namespace auren
