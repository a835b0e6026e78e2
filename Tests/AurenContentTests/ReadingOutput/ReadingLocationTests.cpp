/*
 * Checks where a reading puts its audio file and its working files. A request built by the fixture
 * goes to resolve, which only computes the paths, to previewPath, which gives a displayable one,
 * or to locate, which also examines the disk and the folder's owner. The volume's case rule and
 * the test for an earlier reading are supplied as callbacks, so results do not hang on the disk
 * the tests run on. The last tests cover the choice of the Readings folder itself and its refusal
 * to another user.
 */
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingLocationTests {

namespace fs = std::filesystem;
using ReadingOutput::Destination;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;

// A Readings folder and a folder of the user's, on one volume whose names
// are kept apart by case.
struct Place {
    // Must stay the first member: the two folders below are made inside it by their initialisers,
    // which run in order of declaration.
    TemporaryFolder root;
    std::string readings = made(root / "Readings");
    std::string user = made(root / "Books");

    // Makes the folder and hands back its path in one step, so that it can serve as a member
    // initialiser. It is static because it needs nothing from the object still being built.
    static std::string made(const fs::path& folder) {
        fs::create_directories(folder);
        return folder.string();
    }

    // Builds a request that is valid except for what the caller passes as output; tests then
    // change single fields of the returned copy.
    ReadingOutput::LocationRequest request(std::optional<std::string> output) const {
        ReadingOutput::LocationRequest asked;
        asked.output = std::move(output);
        asked.name = "Title.m4a";
        // 64 characters, as long as a SHA-256 digest written in hex. Tests that want another
        // identity swap the letter.
        asked.identity = std::string(64, 'a');
        asked.readingsRoot = readings;
        // A folder counts as an earlier reading as soon as its manifest exists; the content is not
        // looked at, so "{}" is enough for a test.
        asked.isReading = [](const std::string& manifest) { return fs::exists(manifest); };
        // The first value, true, makes names that differ in case different files; the cache folder
        // test passes false to fold them.
        asked.volume = [](const std::string&) { return ReadingPathIdentity::NameRules{true, std::nullopt}; };
        return asked;
    }
};

// Works out the expected cache folder independently of the code under test: the digest of output,
// a zero byte and identity, cut to 16 characters. A change to that recipe would send an existing
// output to another folder, and this helper would show it.
std::string cacheFolderFor(const Place& place, const std::string& output, const std::string& identity) {
    std::string material = output;
    // A path cannot contain a zero byte, so the end of the output cannot run into the identity. It
    // is pushed as a character because appending the literal "\0" would add nothing.
    material.push_back('\0');
    material += identity;
    return place.readings + "/Output-" + ReadingFileIO::sha256(material).substr(0, 16);
}

TEST(ReadingLocation, ResolvesEachKindOfOutput) {
    const Place place;
    // The extension is accepted in capitals, and the output keeps the spelling it was given.
    const std::string explicitOutput = place.user + "/Book.M4A";
    const auto given = ReadingOutput::resolve(place.request(explicitOutput));
    EXPECT_EQ(given.destination, Destination::explicitOutput);
    EXPECT_EQ(given.location, (ReadingLocation{cacheFolderFor(place, explicitOutput, std::string(64, 'a')), explicitOutput}));

    // An existing folder without a manifest receives the request's file name. The cache key is
    // then taken from the full file path, not from the folder that was typed.
    const auto folder = ReadingOutput::resolve(place.request(place.user));
    EXPECT_EQ(folder.destination, Destination::explicitOutput);
    EXPECT_EQ(folder.location.output, place.user + "/Title.m4a");
    EXPECT_EQ(folder.location.workDirectory, cacheFolderFor(place, place.user + "/Title.m4a", std::string(64, 'a')));

    // With a manifest inside, the folder is itself the work directory, and no Output- folder under
    // Readings is involved.
    const std::string reading = Place::made(place.root / "Earlier");
    testsupport::writeFile(reading + "/manifest.json", "{}");
    EXPECT_EQ(ReadingOutput::resolve(place.request(reading)),
              (ReadingOutput::ResolvedLocation{{reading, reading + "/Title.m4a"}, Destination::readingFolder}));

    const auto fresh = ReadingOutput::resolve(place.request(std::nullopt));
    EXPECT_EQ(fresh.destination, Destination::newReading);
    // The new folder's own name is not known beforehand, so only its parent is compared, and the
    // output is checked relative to it.
    EXPECT_EQ(fs::path(fresh.location.workDirectory).parent_path().string(), place.readings);
    EXPECT_EQ(fresh.location.output, fresh.location.workDirectory + "/Title.m4a");
    EXPECT_FALSE(fs::exists(fresh.location.workDirectory)) << "resolving creates nothing";
    // The preview shows a placeholder where the name of a new folder would stand.
    EXPECT_EQ(ReadingOutput::previewPath(place.request(std::nullopt)), place.readings + "/<new folder>/Title.m4a");
}

TEST(ReadingLocation, OneOutputAndIdentityGiveOneCacheFolder) {
    const Place place;
    // The "/./" step is removed before the key is made, so both spellings give the same location
    // as a whole, output included.
    auto asked = place.request(place.user + "/./Book.m4a");
    const auto first = ReadingOutput::resolve(asked);
    asked.output = place.user + "/Book.m4a";
    EXPECT_EQ(ReadingOutput::resolve(asked), first);
    asked.output = place.user + "/book.m4a";
    EXPECT_NE(ReadingOutput::resolve(asked).location.workDirectory, first.location.workDirectory)
        << "a volume that keeps case apart";
    asked.volume = [](const std::string&) { return ReadingPathIdentity::NameRules{false, std::nullopt}; };
    // Only the work directories are compared from here, as the two requests spell the output
    // differently: book.m4a and Book.m4a.
    const auto folded = ReadingOutput::resolve(asked);
    asked.output = place.user + "/Book.m4a";
    EXPECT_EQ(ReadingOutput::resolve(asked).location.workDirectory, folded.location.workDirectory)
        << "a volume that folds case";
    asked.identity = std::string(64, 'b');
    EXPECT_NE(ReadingOutput::resolve(asked).location.workDirectory, first.location.workDirectory);
}

TEST(ReadingLocation, AnOutputThatIsNeitherM4aNorAFolderIsRefused) {
    const Place place;
    // Three ways to fail: another extension, a folder that does not exist, and a path whose parent
    // is missing too.
    for (const std::string& output : {place.user + "/x.mp3", place.user + "/missing", place.root.path().string() + "/no/where"}) {
        SCOPED_TRACE(output);
        const std::string expected = "--output must be a .m4a file path or an existing directory: " + output;
        // All three entry points must give the same words, so that a preview refuses what the real
        // run would refuse.
        EXPECT_EQ(thrownMessage([&] { ReadingOutput::resolve(place.request(output)); }), expected);
        EXPECT_EQ(thrownMessage([&] { ReadingOutput::locate(SystemEnv::system(), place.request(output)); }), expected);
        EXPECT_EQ(thrownMessage([&] { ReadingOutput::previewPath(place.request(output)); }), expected);
    }
}

TEST(ReadingLocation, LocateChecksTheDestinationAndTheReadingsFolder) {
    const Place place;
    const std::string output = place.user + "/Book.m4a";
    // Nothing is at the output path yet. Locating it does not create it either; the next line has
    // to write the file to cause the refusal.
    EXPECT_EQ(ReadingOutput::locate(SystemEnv::system(), place.request(output)).output, output);
    testsupport::writeFile(output, "");
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::locate(SystemEnv::system(), place.request(output)); }),
              "Reading output already exists: " + output);
    // Resuming is the one difference from the refused request: the output that blocked a fresh
    // start is now accepted.
    auto resumed = place.request(output);
    resumed.resume = true;
    EXPECT_EQ(ReadingOutput::locate(SystemEnv::system(), resumed).output, output);
    auto noReadings = place.request(std::nullopt);
    // A missing Readings folder is reported instead of being created.
    noReadings.readingsRoot = place.root.path().string() + "/Gone";
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::locate(SystemEnv::system(), noReadings); }),
              "Readings folder does not exist: " + noReadings.readingsRoot);
    EXPECT_EQ(fs::path(ReadingOutput::locate(SystemEnv::system(), place.request(std::nullopt)).output).filename(),
              "Title.m4a");
}

TEST(ReadingLocation, ReadingsFolderUnderTheSupportFolder) {
    const TemporaryFolder root;
    const std::string support = (root / "Support").string();
    const std::string readings = support + "/Readings";
    // With no other support folder named, the result is simply Readings below the default one, and
    // nothing is made on disk.
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, std::nullopt, true), readings);
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, "", true), readings);
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, support, true), readings);
    EXPECT_FALSE(fs::exists(support)) << "the same bytes are not examined";
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, support + "/.", true), readings);
    EXPECT_FALSE(fs::exists(support)) << "the same bytes once standardised";
    // The link does not exist yet, and the last argument is false, so the folder is not made for
    // the comparison and the default is accepted.
    const std::string link = (root / "Link").string();
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, link, false), readings)
        << "nothing yet to compare";
    // The default folder has to exist now, since the link can only be recognised as the same
    // folder by what it leads to, not by its text.
    fs::create_directory(support);
    fs::create_directory_symlink(support, link);
    EXPECT_EQ(ReadingOutput::readingsRoot(SystemEnv::system(), support, link, true), readings)
        << "another spelling of the same folder";
    const std::string made = (root / "Made" / "Here").string();
    // thrownMessage gives "no error" when nothing is thrown, so this asks for some refusal without
    // fixing its words. The folder stays behind even though it was refused.
    EXPECT_NE(thrownMessage([&] { ReadingOutput::readingsRoot(SystemEnv::system(), support, made, true); }), "no error");
    EXPECT_TRUE(fs::is_directory(made)) << "made before the comparison";

    const std::string other = (root / "Other").string();
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::readingsRoot(SystemEnv::system(), support, other, true); }),
              "AUREN_SUPPORT_DIR names " + other +
                  ", but its volume keeps that name apart from its decomposed spelling " + support +
                  ", which the reading cache would use. Name a folder without composed accents, or spell it decomposed.");
    // A plain file as parent makes creation fail, and that is reported before any comparison with
    // the default folder.
    testsupport::writeFile(root / "file", "");
    const std::string underFile = (root / "file" / "Support").string();
    EXPECT_EQ(thrownMessage([&] { ReadingOutput::readingsRoot(SystemEnv::system(), support, underFile, true); }),
              "Support folder could not be created: " + underFile);
}

TEST(ReadingLocation, AnotherUsersReadingsFolderIsRefusedBeforeAnythingIsMadeThere) {
    const Place place;
    SystemEnv stranger = SystemEnv::system();
    // Stands in for a second account: the folders belong to the user running the test, while the
    // code is told that it runs under the next uid.
    stranger.effectiveUser = [] { return ::geteuid() + 1; };
    // The uid in the message is the folder owner's, not the pretended one, as it tells the reader
    // which user to become.
    const std::string refusal = "The Readings folder belongs to another user (uid " + std::to_string(::geteuid()) +
                                "); run the command as that user, so that its files stay theirs.";
    // Both kinds of request are tried, since an output in the user's own folder still keeps its
    // working files under Readings.
    for (const std::optional<std::string>& output : {std::optional<std::string>(), std::optional(place.user)}) {
        SCOPED_TRACE(output.value_or("the Readings folder"));
        EXPECT_EQ(thrownMessage([&] { ReadingOutput::locate(stranger, place.request(output)); }), refusal);
        EXPECT_TRUE(fs::is_empty(place.readings));
        // The same request passes for the owner, so the refusal came from the uid alone. The
        // second round also needs Readings to be still empty after this call.
        EXPECT_NO_THROW(ReadingOutput::locate(SystemEnv::system(), place.request(output)));
    }
}

}  // namespace ReadingLocationTests
}  // namespace auren
