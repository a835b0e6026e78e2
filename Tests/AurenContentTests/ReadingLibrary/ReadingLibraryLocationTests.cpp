/*
 * Checks where a reading's audio file and work folder go: choosing a free name, keeping or
 * replacing a recorded output, using the folder from Settings and finding a saved location again.
 * The tests work on real files in a temporary Library and pass a PlacementRequest to
 * ReadingLibrary::location, or call the smaller functions directly. A work folder's path follows
 * from the output's path, so expected work folders are worked out with ReadingOutput::resolve
 * instead of being written down. Names are thus tested twice, against the files in the output
 * folder and against the work folders that other readings hold.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryLocation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingLibraryLocationTests {

namespace fs = std::filesystem;
using testing::MatchesRegex;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::thrownMessage;
using testsupport::writeFile;

// workFolderOf() and request() both pass this text, so the work folder a test works out belongs to
// the same reading that is being placed.
const std::string identity = "the reading's identity";
// A folder with this manifest counts as a reading's own. The kind is what matters: a test below
// uses the same version with another kind and is turned down.
const std::string readingManifest = R"({"kind": "murmel.reading", "schemaVersion": 4})";

// A support folder with its Readings folder and an output folder "Books".
struct Library {
    // Each path is built from the member above it, and members are initialized in the order of
    // their declaration, so that order must stay.
    TemporaryFolder root;
    // Resolves symbolic links in the temporary path. The tests compare paths as text, and a link
    // in the prefix would make equal places look different.
    std::string base = fs::canonical(root.path()).string();
    std::string readings = base + "/Readings";
    std::string books = base + "/Books";

    Library() {
        fs::create_directory(readings);
        fs::create_directory(books);
    }

    std::string book(const std::string& name) const { return books + "/" + name; }
    // The work folder a reading of this identity gets for an output.
    std::string workFolderOf(const std::string& output) const {
        // The name is left empty because the output is already a full file path.
        return ReadingOutput::resolve({.output = output, .name = "", .identity = identity, .readingsRoot = readings})
            .location.workDirectory;
    }
    ReadingLibrary::PlacementRequest request() const {
        // The folder is a function, so placement asks for it when it needs one, and a test can
        // detect that. The lambda copies the path instead of capturing this, so the request does
        // not depend on the Library object.
        return {.folder = [books = books] { return books; },
                .title = "Talk",
                .name = "Talk.m4a",
                .identity = identity,
                .readingsRoot = readings};
    }
};

bool occupiedOnDisk(const std::string& path) { return ReadingOutput::exists(path); }

TEST(ReadingLibraryLocation, FreeOutputNames) {
    // In the second row Talk.m4a is on disk and "talk 2.m4a" is recorded by another reading, so
    // the first free name is "Talk 3.m4a". Recorded names are compared without regard to case or
    // Unicode form, because some file systems treat such spellings as one file. The expected value
    // is a regular expression, hence the escaped dots.
    const struct {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> fallback;
        std::vector<std::string> files;
        std::vector<std::string> taken;
        bool everyNumberOccupied;
        std::string expected;
    } cases[] = {
        {"an empty folder gives the title", "Talk", std::nullopt, {}, {}, false, "Talk\\.m4a"},
        {"a file there and a name another reading recorded are skipped, whatever their case",
         "Talk", std::nullopt, {"Talk.m4a"}, {"talk 2.m4a"}, false, "Talk 3\\.m4a"},
        {"a recorded name in capitals blocks the title", "Talk", std::nullopt, {}, {"TALK.M4A"}, false,
         "Talk 2\\.m4a"},
        {"a recorded name in another Unicode form blocks it too", "Caf\xC3\xA9", std::nullopt, {},
         {"Cafe\xCC\x81.m4a"}, false, "Caf\xC3\xA9 2\\.m4a"},
        {"a name recorded in another folder does not count", "Talk", std::nullopt, {}, {"../Talk.m4a"}, false,
         "Talk\\.m4a"},
        {"the fallback names a reading without a title", std::nullopt, "Notes from the talk", {}, {}, false,
         "Notes from the talk\\.m4a"},
        {"a title that cleans to nothing and no fallback give Reading", "///", std::nullopt, {}, {}, false,
         "Reading\\.m4a"},
        {"with all 999 numbers occupied, eight upper-case hexadecimal characters", "Talk", std::nullopt, {}, {}, true,
         "Talk [0-9A-F]{8}\\.m4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Library library;
        for (const std::string& file : c.files) writeFile(library.book(file), "someone's audio");
        std::vector<std::string> taken;
        // The entry "../Talk.m4a" becomes Books/../Talk.m4a, which lies in the parent folder and
        // so blocks nothing in Books.
        for (const std::string& name : c.taken) taken.push_back(library.book(name));
        // Matches the plain name and the ones with a decimal number. A suffix containing a letter
        // from A to F does not match and so counts as free.
        const std::regex numbered(".*/Talk( [0-9]+)?\\.m4a");
        // Passing in the existence check lets one row pretend that every number is occupied
        // without making 999 files. Other names are still looked up on disk.
        const auto exists = [&](const std::string& path) {
            return (c.everyNumberOccupied && std::regex_match(path, numbered)) || occupiedOnDisk(path);
        };
        const std::string chosen = ReadingLibrary::outputURL(library.books, c.title, c.fallback, taken, exists);
        EXPECT_EQ(fs::path(chosen).parent_path().string(), library.books);
        EXPECT_THAT(fs::path(chosen).filename().string(), MatchesRegex(c.expected));
    }
}

TEST(ReadingLibraryLocation, ANewReadingGetsAFreeNameAndItsOwnWorkFolder) {
    const Library library;
    writeFile(library.book("Talk.m4a"), "someone's audio");
    ReadingLibrary::PlacementRequest request = library.request();
    // The plain name is occupied on disk and number 2 is recorded but not on disk, so both sources
    // have to be consulted to arrive at number 3.
    request.taken = {library.book("Talk 2.m4a")};

    const ReadingLocation place = ReadingLibrary::location(testEnv(), request);
    EXPECT_EQ(place.output, library.book("Talk 3.m4a"));
    // The work folder belongs to the name finally chosen, not to the first one tried.
    EXPECT_EQ(place.workDirectory, library.workFolderOf(library.book("Talk 3.m4a")));
    EXPECT_THAT(place.workDirectory, MatchesRegex(library.readings + "/Output-[0-9a-f]{16}"));
    // Nothing is made but the names.
    EXPECT_FALSE(fs::exists(place.workDirectory));
    EXPECT_FALSE(fs::exists(place.output));
}

TEST(ReadingLibraryLocation, ANameWhoseWorkFolderAnotherReadingHasIsSkipped) {
    const Library library;
    ReadingLibrary::PlacementRequest request = library.request();
    // The trailing slash shows that a recorded work folder is matched as a path and not by its
    // exact text.
    request.otherCaches = {library.workFolderOf(library.book("Talk.m4a")) + "/"};
    EXPECT_EQ(ReadingLibrary::location(testEnv(), request).output, library.book("Talk 2.m4a"));

    // Together with Talk.m4a this blocks eight names by their work folders. Placement then gives
    // up with an error, although no file exists under "Talk 9.m4a"; this search is far shorter
    // than the one past occupied file names.
    for (int number = 2; number <= 8; ++number)
        request.otherCaches.push_back(library.workFolderOf(library.book("Talk " + std::to_string(number) + ".m4a")));
    EXPECT_EQ(thrownMessage([&] { ReadingLibrary::location(testEnv(), request); }),
              "No free name was found for the reading's file in " + library.books + ".");
}

TEST(ReadingLibraryLocation, TheRecordedOutput) {
    // Stands in for the folder function where a recorded output must be enough. ADD_FAILURE does
    // not leave the function, so a path still has to be returned.
    const auto folderNotAsked = [] {
        ADD_FAILURE() << "the output folder was asked for";
        return std::string("/nowhere");
    };
    const struct {
        const char* name;
        // Given the library, sets up its files and gives the recorded output.
        std::function<std::string(const Library&)> recorded;
        // False makes any request for the output folder a failure. True merely allows the request
        // and does not prove that it was made.
        bool folderAsked;
        // The expected output.
        std::function<std::string(const Library&)> expected;
    } cases[] = {
        {"a file whose work folder is still there resumes in place",
         [](const Library& library) {
             // The audio file alone could be anyone's. Its work folder beside it in Readings is
             // what shows that this reading began it, so the name is kept.
             writeFile(library.book("Talk.m4a"), "half made");
             fs::create_directory(library.workFolderOf(library.book("Talk.m4a")));
             return library.book("Talk.m4a");
         },
         false, [](const Library& library) { return library.book("Talk.m4a"); }},
        {"a file not made yet is kept",
         [](const Library& library) { return library.book("Lecture.m4a"); }, false,
         [](const Library& library) { return library.book("Lecture.m4a"); }},
        {"a file whose work folder is gone is left alone for a new name",
         [](const Library& library) {
             // No work folder is made here, so the existing file cannot be claimed and must not be
             // overwritten; the next free name is used.
             writeFile(library.book("Talk.m4a"), "someone's audio");
             return library.book("Talk.m4a");
         },
         true, [](const Library& library) { return library.book("Talk 2.m4a"); }},
        {"a reading's own folder takes the file name inside it, whatever the Readings folder",
         [](const Library& library) {
             const std::string own = library.base + "/Own reading";
             fs::create_directory(own);
             writeFile(own + "/manifest.json", readingManifest);
             // The Readings folder is still empty and can be removed. A reading with its own
             // folder has to be placed without it.
             fs::remove(library.readings);
             return own;
         },
         false, [](const Library& library) { return library.base + "/Own reading/Talk.m4a"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Library library;
        ReadingLibrary::PlacementRequest request = library.request();
        // Sets up the files on disk as well as giving the path, so it has to run before location()
        // looks at them.
        request.chosen = c.recorded(library);
        if (!c.folderAsked) request.folder = folderNotAsked;
        EXPECT_EQ(ReadingLibrary::location(testEnv(), request).output, c.expected(library));
    }
}

TEST(ReadingLibraryLocation, ARecordedOutputThatIsAnotherReadingsWorkFolderGetsANewName) {
    const Library library;
    ReadingLibrary::PlacementRequest request = library.request();
    request.chosen = library.book("Talk.m4a");
    // No file exists at the recorded path, which would normally keep the name. The claim another
    // reading has on the work folder outweighs that.
    request.otherCaches = {library.workFolderOf(library.book("Talk.m4a"))};
    EXPECT_EQ(ReadingLibrary::location(testEnv(), request).output, library.book("Talk 2.m4a"));
}

TEST(ReadingLibraryLocation, ARecordedOutputNeitherAFolderNorAnAudioBookIsRefused) {
    const Library library;
    ReadingLibrary::PlacementRequest request = library.request();
    // This path does not exist and does not end in .m4a, so it is neither a folder to put the file
    // in nor a name for it.
    request.chosen = library.book("Talk.txt");
    EXPECT_EQ(thrownMessage([&] { ReadingLibrary::location(testEnv(), request); }),
              "--output must be a .m4a file path or an existing directory: " + library.book("Talk.txt"));
}

TEST(ReadingLibraryLocation, OutputFolderFromSettings) {
    const Library library;
    const std::string missing = library.base + "/Gone";
    const std::string plainFile = library.base + "/file";
    writeFile(plainFile, "not a folder");
    // The message shows the folder as spelled in the last argument, such as ~/Gone, and not the
    // full path that was tested.
    const auto unavailable = [](const std::string& shown) {
        return "The folder " + shown +
               " chosen in Settings › Reading is not available. Connect its disk, or choose another folder there, "
               "then Try Again.";
    };

    EXPECT_EQ(ReadingLibrary::outputFolder(testEnv(), library.books, false, "~/Books"), library.books);
    // A missing folder and a plain file at its place give the same error, since neither can take
    // the audio.
    for (const std::string& chosen : {missing, plainFile}) {
        SCOPED_TRACE(chosen);
        // Caught by type instead of through thrownMessage, because the kind of the error is
        // checked as well as its text.
        try {
            ReadingLibrary::outputFolder(testEnv(), chosen, false, "~/Gone");
            ADD_FAILURE() << "no error";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(std::string(error.what()), unavailable("~/Gone"));
        }
    }
    // A chosen folder is never made; the default one is, with its parents.
    EXPECT_FALSE(fs::exists(missing));
    // Music does not exist either, so both levels have to be made.
    const std::string defaultFolder = library.base + "/Music/Murmel";
    EXPECT_EQ(ReadingLibrary::outputFolder(testEnv(), defaultFolder, true, "~/Music/Murmel"), defaultFolder);
    EXPECT_TRUE(fs::is_directory(defaultFolder));
    // The second call finds the folder already there and must accept it without an error.
    EXPECT_EQ(ReadingLibrary::outputFolder(testEnv(), defaultFolder, true, "~/Music/Murmel"), defaultFolder);
    // A folder cannot be made below a plain file, nor, in the next check, in place of one. The end
    // of the message is the system's own wording and is matched loosely.
    EXPECT_THAT(thrownMessage([&] { ReadingLibrary::outputFolder(testEnv(), plainFile + "/Murmel", true, ""); }),
                MatchesRegex("Could not create the folder .*/file/Murmel: .*\\."));
    EXPECT_THAT(thrownMessage([&] { ReadingLibrary::outputFolder(testEnv(), plainFile, true, ""); }),
                MatchesRegex("Could not create the folder .*/file: .*\\."));
}

TEST(ReadingLibraryLocation, SavedLocation) {
    const Library library;
    const std::string work = library.readings + "/Output-0123456789abcdef";
    const std::string other = library.readings + "/Output-fedcba9876543210";
    fs::create_directory(work);
    writeFile(work + "/manifest.json", readingManifest);
    fs::create_directory(other);
    // Same version but another kind, so the manifest is readable and is turned down for its kind
    // alone.
    writeFile(other + "/manifest.json", R"({"kind": "murmel.recording", "schemaVersion": 4})");
    const std::string output = library.book("Talk.m4a");

    // The audio file was never made in this test: the work folder and its manifest are enough for
    // a saved location.
    EXPECT_EQ(ReadingLibrary::savedLocation(work, output), (ReadingLocation{work, output}));
    // Each row spoils one part of the pair that works above. The answer is then no location at
    // all, not an error.
    const struct {
        const char* name;
        std::optional<std::string> cache;
        std::optional<std::string> output;
    } without[] = {
        {"no work folder recorded", std::nullopt, output},
        {"no output recorded", work, std::nullopt},
        {"a work folder that is gone", library.readings + "/Output-gone", output},
        {"a work folder whose manifest is not a reading's", other, output},
    };
    for (const auto& c : without) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadingLibrary::savedLocation(c.cache, c.output), std::nullopt);
    }
}

}  // namespace ReadingLibraryLocationTests
}  // namespace auren
