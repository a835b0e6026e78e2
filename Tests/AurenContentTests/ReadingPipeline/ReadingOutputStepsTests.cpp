/*
 * Checks the steps around putting a finished book in its place: recognising a finished output,
 * recovering from an interrupted publication, finishing the cache and releasing what a run held. A
 * file is recognised by its FileIdentity and not by its path, so a stranger's file at the output
 * path is left alone. The tests work on real files in a fresh folder and look at what remains on
 * disk. Where a step has to fail or be counted, ReadingPipeline::Hooks supplies the fault.
 */
#include "AurenContent/ReadingPipeline/ReadingOutputSteps.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingOutputStepsTests {

namespace fs = std::filesystem;
using ExclusivePublisher::FileIdentity;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::thrownMessage;
using testsupport::writeFile;

constexpr const char* key = "0123456789abcdef";

// Each member is built from the one before it, so their order must stay. The base is canonical
// because messages and paths are compared as text.
struct Folder {
    TemporaryFolder root;
    std::string base = fs::canonical(root.path()).string();
    std::string output = base + "/Book.m4a";
};

TEST(ReadingOutputSteps, TheFinishedOutputIsTheRegularFileWithTheDigestThatStayedInPlace) {
    Folder folder;
    writeFile(folder.output, "the book");
    const std::string digest = ReadingFileIO::sha256("the book");
    // The empty braces are a stop token that can never be triggered.
    const ReadingOutputSteps::FinishedOutput finished = ReadingOutputSteps::finishedOutput(folder.output, digest, {});
    EXPECT_TRUE(finished.matches);
    EXPECT_EQ(finished.identity, FileIdentity::lookup(folder.output));

    // A wrong digest and a missing file both answer with no match instead of throwing.
    EXPECT_FALSE(ReadingOutputSteps::finishedOutput(folder.output, ReadingFileIO::sha256("another"), {}).matches);
    EXPECT_FALSE(ReadingOutputSteps::finishedOutput(folder.base + "/missing.m4a", digest, {}).matches);
    const std::string link = folder.base + "/Link.m4a";
    fs::create_symlink(folder.output, link);
    EXPECT_FALSE(ReadingOutputSteps::finishedOutput(link, digest, {}).matches) << "a link is not the book";
    std::stop_source stopped;
    // The digest is right here, yet a stop requested beforehand gives no match, so false does not
    // prove that the file differs.
    stopped.request_stop();
    EXPECT_FALSE(ReadingOutputSteps::finishedOutput(folder.output, digest, stopped.get_token()).matches);
}

TEST(ReadingOutputSteps, RecoveryRemovesOnlyThisReadingsPartlyWrittenOutput) {
    enum class At { nothing, recordedFile, otherFile };
    // The field recorded says whether an identity was saved before the interruption, and
    // outputSize is the size the whole book should have.
    struct Case {
        const char* name;
        At at;
        bool recorded;
        std::optional<std::int64_t> outputSize;
        bool removed;
    };
    // Removal needs the recorded identity at the output path and a size that does not speak for a
    // whole book: partial has 7 bytes, so it goes when 100 were expected, and also when no size is
    // known.
    const std::vector<Case> cases{
        {"nothing recorded, nothing there", At::nothing, false, std::nullopt, false},
        {"recorded, nothing there", At::nothing, true, 10, false},
        {"recorded, another file there", At::otherFile, true, 10, false},
        {"recorded file smaller than the book", At::recordedFile, true, 100, true},
        {"recorded file without a recorded size", At::recordedFile, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        std::optional<FileIdentity> publishing;
        // The recorded file lives on elsewhere, so that no other file takes
        // its inode.
        if (c.recorded) {
            writeFile(folder.base + "/elsewhere", "partial");
            publishing = FileIdentity::lookup(folder.base + "/elsewhere");
        }
        // The identity taken from the file elsewhere is replaced, so in these cases the record and
        // the output are the same file.
        if (c.at == At::recordedFile) {
            writeFile(folder.output, "partial");
            publishing = FileIdentity::lookup(folder.output);
        }
        if (c.at == At::otherFile) writeFile(folder.output, "a stranger's");
        const std::optional<std::string> message = ReadingOutputSteps::recoverPublication(
            testEnv(), ReadingOutputSteps::Recovery{folder.output, key, publishing, c.outputSize});
        EXPECT_EQ(message, std::nullopt);
        // The output should exist just when the case put a file there and did not expect its
        // removal.
        EXPECT_EQ(fs::exists(folder.output), c.at != At::nothing && !c.removed);
        // Nothing may stay behind under the publication token either, whichever way the case went.
        EXPECT_FALSE(fs::exists(folder.base + "/" + ReadingOutputSteps::publicationToken(key)));
    }
}

TEST(ReadingOutputSteps, RecoveryLeavesTheRecordedFileAtItsFullSizeAndStops) {
    Folder folder;
    writeFile(folder.output, "the whole book, edited");
    const auto publishing = FileIdentity::lookup(folder.output);
    // The file has 22 bytes and 14 were recorded, so it is not a partial copy and may hold
    // someone's edits. Recovery throws here, where the other cases return nullopt, so that the run
    // cannot go on and replace it.
    EXPECT_EQ(thrownMessage([&] {
                  ReadingOutputSteps::recoverPublication(
                      testEnv(), ReadingOutputSteps::Recovery{folder.output, key, publishing, 14});
              }),
              "A file is at " + folder.output +
                  " that may be this reading's, finished and changed since; it is left there. Move it away or remove "
                  "it, then try again.");
    EXPECT_EQ(readFile(folder.output), "the whole book, edited");
}

TEST(ReadingOutputSteps, RecoveryClearsThePublicationAsideOfThePartlyWrittenFile) {
    Folder folder;
    // The aside path depends on both the output and the key, so recovery can work it out again
    // without a record of it.
    const std::string aside = ReadingTemporaries::publicationAside(folder.output, key);
    fs::create_directories(fs::path(aside).parent_path());
    writeFile(aside, "partial");
    // The recorded identity belongs to the file set aside; the output path itself stays empty
    // throughout this test.
    const auto publishing = FileIdentity::lookup(aside);
    EXPECT_EQ(ReadingOutputSteps::recoverPublication(testEnv(),
                                                     ReadingOutputSteps::Recovery{folder.output, key, publishing, 100}),
              std::nullopt);
    // The folder that held the file has to go as well, not just the file.
    EXPECT_FALSE(fs::exists(fs::path(aside).parent_path()));
}

TEST(ReadingOutputSteps, FinishingMarksTheCacheCompleteOnlyWhenNeededAndTurnsProblemsIntoWarnings) {
    struct Case {
        const char* name;
        std::string status;
        bool publishing;
        bool partsFail;
        bool saved;
        std::size_t warnings;
    };
    // A save is due when the status is not complete or an identity is still recorded as
    // publishing. The second row has the right status and is saved all the same, to clear that
    // identity.
    const std::vector<Case> cases{
        {"incomplete", "incomplete", false, false, true, 0},
        {"complete but still publishing", "complete", true, false, true, 0},
        {"already finished", "complete", false, false, false, 0},
        {"part files stay", "complete", false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string directory = folder.base + "/Cache";
        fs::create_directories(directory + "/parts");
        ReadingManifest manifest;
        manifest.status = c.status;
        // The numbers match no real file; it matters just that an identity is present.
        if (c.publishing) manifest.publishing = FileIdentity{1, 2, 3, 4, std::nullopt};
        std::size_t saves = 0;
        ReadingPipeline::Hooks hooks;
        // The hook is called for each save and does not throw, so it serves as a counter.
        hooks.saveFault = [&saves](const ReadingManifest&) { ++saves; };
        // The hook either fails or does the real removal, so the same check on the parts folder
        // fits all the cases.
        hooks.removeParts = [&](const std::string& cache) {
            if (c.partsFail) throw AurenError::io("The parts are busy.");
            ReadingPipeline::removeParts(testEnv(), cache);
        };
        const ReadingResult result = ReadingOutputSteps::finish(
            testEnv(), ReadingOutputSteps::Finishing{manifest, directory + "/manifest.json", directory, folder.output,
                                                     FileIdentity{5, 6, 7, 8, std::nullopt}, hooks});
        EXPECT_EQ(saves, c.saved ? 1u : 0u);
        // The test never writes the manifest itself, so its presence on disk proves a save and its
        // absence proves that none happened.
        EXPECT_EQ(fs::exists(directory + "/manifest.json"), c.saved);
        // The returned manifest is complete with nothing publishing in every case, whether or not
        // a save was needed to get there.
        EXPECT_EQ(result.manifest.status, ReadingManifest::complete);
        EXPECT_FALSE(result.manifest.publishing);
        EXPECT_EQ(result.outputIdentity, (FileIdentity{5, 6, 7, 8, std::nullopt}));
        // ASSERT guards the access to the first warning below. Parts that cannot be removed yield
        // a warning and not an error, because the book itself is already saved.
        ASSERT_EQ(result.warnings.size(), c.warnings);
        if (c.partsFail)
            EXPECT_EQ(result.warnings[0], "The reading was saved to " + folder.output + ", but its part files in " +
                                              directory + " could not be removed: The parts are busy.");
        // The parts folder survives just where its removal failed.
        EXPECT_EQ(fs::exists(directory + "/parts"), c.partsFail);
    }
}

TEST(ReadingOutputSteps, ReleaseRemovesTheJoinFileAndGivesTheReservationUpOnce) {
    Folder folder;
    const std::string temporary = folder.base + "/.auren-join-" + std::string(key) + "-run.m4a";
    writeFile(temporary, "joined");
    ReadingPrepare::Prepared prepared;
    prepared.reservation = ReadingOutputReservation::acquire(testEnv(), folder.output);
    // The path is copied now, because the release below gives up the reservation it is read from.
    const std::string reservation = prepared.reservation->path();
    ASSERT_TRUE(fs::exists(reservation));

    ReadingOutputSteps::release(testEnv(), prepared, temporary);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(reservation));

    // Another reading's reservation of the output since then stays.
    const auto other = ReadingOutputReservation::acquire(testEnv(), folder.output);
    // The second release gets the same arguments, with the join file already gone. It must neither
    // fail nor remove the reservation, which now lies at the same path but belongs to another
    // holder.
    ReadingOutputSteps::release(testEnv(), prepared, temporary);
    EXPECT_TRUE(fs::exists(reservation));
}

}  // namespace ReadingOutputStepsTests
}  // namespace auren
