/*
 * Runs VersionedFile over small JSON texts and checks which error, if any, comes back. Two types
 * serve as the decoded body: one with a schema version and a validate step, one with neither. Most
 * cases go through decode on bytes in memory, and the last test goes through read on a real path,
 * where absence and size matter too.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/VersionedFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VersionedFileTests {

using namespace auren::testsupport;
using SchemaVersion::DamageMessage;

struct Pointer {
    std::int64_t schemaVersion = 1;
    std::string transcriptID;

    // Runs after the body has decoded, so its message reaches the caller as it stands, without the
    // "is damaged" wording of a decode failure.
    void validate(const std::string& file) const {
        if (transcriptID.empty()) throw AurenError::invalidInput(file + " names an invalid transcript ID.");
    }
};
void fromJSON(const JSONReader& r, Pointer& v) {
    v.schemaVersion = r.required<std::int64_t>("schemaVersion");
    v.transcriptID = r.required<std::string>("transcriptID");
}

struct Loose {
    std::string name;
};
void fromJSON(const JSONReader& r, Loose& v) { v.name = r.required<std::string>("name"); }

TEST(VersionedFile, TheVersionIsCheckedBeforeTheBodyIsDecoded) {
    struct Case {
        std::string bytes;
        DamageMessage damage;
        std::optional<AurenError> error;
    };
    const std::string newer = "head.json was written by a newer version of Murmel; update Murmel to read it.";
    // The order shows in {"schemaVersion": 2}: it also lacks transcriptID, yet the newer-version
    // error wins because the body is never reached. A version that is text, "2", is no version to
    // compare, so the decode reports it as damage.
    const std::vector<Case> cases = {
        {R"({"schemaVersion": 2, "transcriptID": "A"})", DamageMessage::detailed, AurenError::unavailable(newer)},
        {R"({"schemaVersion": 2})", DamageMessage::plain, AurenError::unavailable(newer)},
        {R"({"schemaVersion": 0, "transcriptID": "A"})", DamageMessage::detailed,
         AurenError::invalidInput("head.json has an unsupported schema version 0.")},
        {"garbage", DamageMessage::plain, AurenError::invalidInput("head.json is damaged or was not written by Murmel.")},
        {"garbage", DamageMessage::detailed,
         AurenError::invalidInput(
             "head.json is damaged or was not written by Murmel (top level: The given data was not valid JSON.).")},
        {R"({"schemaVersion": "2", "transcriptID": "A"})", DamageMessage::detailed,
         AurenError::invalidInput("head.json is damaged or was not written by Murmel (schemaVersion: expected a whole number).")},
        {R"({"schemaVersion": 1})", DamageMessage::detailed,
         AurenError::invalidInput("head.json is damaged or was not written by Murmel (transcriptID: missing).")},
        {R"({"schemaVersion": 1, "transcriptID": ""})", DamageMessage::detailed,
         AurenError::invalidInput("head.json names an invalid transcript ID.")},
        {R"({"schemaVersion": 1, "transcriptID": "A"})", DamageMessage::detailed, std::nullopt},
    };
    for (const auto& c : cases) {
        const VersionedFile<Pointer> file("head.json", 1, 1000, c.damage);
        EXPECT_EQ(errorOf([&] { file.decode(c.bytes); }), c.error) << c.bytes;
    }
}

TEST(VersionedFile, AFileWithoutAVersionIsDecidedByTheDecodeAlone) {
    const VersionedFile<Loose> file("loose.json", 1, 1000, DamageMessage::plain);
    EXPECT_EQ(file.decode(R"({"name": "n"})").name, "n");
    // The text "9" would fail as a whole number, but Loose never reads that key, so the decode
    // succeeds.
    EXPECT_EQ(file.decode(R"({"name": "n", "schemaVersion": "9"})").name, "n");
}

TEST(VersionedFile, ReadsThroughTheCheckedRead) {
    TemporaryFolder folder;
    const VersionedFile<Pointer> file("current.json", 1, 64, DamageMessage::detailed);
    // A missing file is an empty result, not an error.
    EXPECT_EQ(file.read(folder / "current.json", testsupport::testEnv()), std::nullopt);
    writeFile(folder / "current.json", R"({"schemaVersion": 1, "transcriptID": "T1"})");
    EXPECT_EQ(file.read(folder / "current.json", testsupport::testEnv())->transcriptID, "T1");
    // One byte over the limit of 64. Spaces are not valid JSON either, so the size message shows
    // that the limit is applied before any decoding.
    writeFile(folder / "current.json", std::string(65, ' '));
    EXPECT_EQ(errorOf([&] { file.read(folder / "current.json", testsupport::testEnv()); }),
              AurenError::invalidInput("current.json is larger than Murmel expects."));
}

}  // namespace VersionedFileTests
}  // namespace auren
