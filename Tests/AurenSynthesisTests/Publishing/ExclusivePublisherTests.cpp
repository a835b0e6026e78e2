/*
 * Tests publishing against real files: a finished source takes its destination name through a
 * rename that refuses to replace, or, where the file system lacks such a rename, is copied into a
 * newly created destination. A test takes a request from a Publication, may swap some of its steps
 * for stubs, calls publish, and compares the thrown message with what is left in the folder.
 * refusedWith forces the copy road on a file system that would have renamed. The flush tests leave
 * the request alone and replace steps of the environment instead.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "RemovalPrinting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ExclusivePublisherTests {

namespace fs = std::filesystem;
using ExclusivePublisher::FileIdentity;
using ExclusivePublisher::PublishRequest;
using ExclusivePublisher::Removal;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// A folder holding a finished ".part" file to publish as "out.wav".
struct Publication {
    // Must stay above the two paths: members are initialised in declaration order, and both paths
    // are built from it.
    TemporaryFolder folder;
    fs::path source = folder / ".part";
    fs::path destination = folder / "out.wav";

    explicit Publication(const std::string& data = "finished audio") { writeFile(source, data); }

    // The hooks for renaming, claiming, cancelling, pacing and removal keep their defaults, so a
    // test sets only what it controls. `existing` is the start of the message for a taken
    // destination; the publisher adds a colon and the path.
    PublishRequest request() const {
        PublishRequest request;
        request.source = source;
        request.destination = destination;
        request.existing = "Speech output already exists";
        return request;
    }
};

// An exclusive rename the file system refuses with `error`.
ExclusivePublisher::ExclusiveRename refusedWith(int error) {
    // Keeps the convention of the system call, -1 with the reason in errno, because the publisher
    // picks its road from errno. The value is captured by copy, since the lambda runs after this
    // function has returned.
    return [error](const std::string&, const std::string&) {
        errno = error;
        return -1;
    };
}

TEST(ExclusivePublisher, ACancelledPublicationTouchesNeitherPath) {
    const Publication publication;
    PublishRequest request = publication.request();
    request.isCancelled = [] { return true; };
    int renames = 0;
    // Counts the call and answers 0, success, without moving anything. A count of zero therefore
    // shows that cancellation is looked at before the rename.
    request.exclusiveRename = [&](const std::string&, const std::string&) { return ++renames, 0; };

    EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }), "cancelled");
    EXPECT_EQ(renames, 0);
    EXPECT_EQ(readFile(publication.source), "finished audio");
    EXPECT_FALSE(fs::exists(publication.destination));
}

TEST(ExclusivePublisher, TheRenameMovesTheFileAndNeverReplacesOne) {
    const Publication publication;
    ExclusivePublisher::publish(publication.request(), testsupport::testEnv());
    EXPECT_EQ(readFile(publication.destination), "finished audio");
    EXPECT_EQ(namesIn(publication.folder.path()), std::vector<std::string>{"out.wav"});

    // On either road an existing destination is the caller's sentence.
    for (const bool copy : {false, true}) {
        // The first publication used up the source, so each round writes a new one.
        writeFile(publication.source, "new audio");
        writeFile(publication.destination, "someone's file");
        PublishRequest request = publication.request();
        if (copy) request.exclusiveRename = refusedWith(EOPNOTSUPP);
        EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }),
                  "Speech output already exists: " + publication.destination.string())
            << copy;
        EXPECT_EQ(readFile(publication.destination), "someone's file") << copy;
        EXPECT_EQ(readFile(publication.source), "new audio") << copy;
    }
}

// What each refusal of the exclusive rename leads to: only a rename this
// file system does not do is turned into a copy.
TEST(ExclusivePublisher, OnlyAnUnsupportedRenameIsTurnedIntoACopy) {
    // `reason` is read only when `copies` is false. A row that does not copy must set it, since a
    // null pointer cannot be appended to a string.
    struct Case {
        int error;
        bool copies;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {EXDEV, false, "Invalid cross-device link"},
        {EACCES, false, "Permission denied"},
        {EOPNOTSUPP, true, nullptr},
        {EINVAL, true, nullptr},
        {ENOSYS, true, nullptr},
    };
    for (const auto& testCase : cases) {
        const Publication publication("0123456789");
        PublishRequest request = publication.request();
        request.exclusiveRename = refusedWith(testCase.error);
        std::vector<FileIdentity> claims;
        std::vector<std::uintmax_t> sizesWhenClaimed;
        request.claimed = [&](const FileIdentity& identity) {
            claims.push_back(identity);
            sizesWhenClaimed.push_back(fs::file_size(publication.destination));
        };
        request.pacing.chunkSize = 4;

        const std::string message = thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); });
        if (!testCase.copies) {
            EXPECT_EQ(message, "Could not save " + publication.destination.string() + ": " + testCase.reason)
                << testCase.error;
            EXPECT_EQ(readFile(publication.source), "0123456789") << testCase.error;
            EXPECT_FALSE(fs::exists(publication.destination)) << testCase.error;
            EXPECT_TRUE(claims.empty()) << testCase.error;
            continue;
        }
        EXPECT_EQ(message, "no error") << testCase.error;
        EXPECT_EQ(readFile(publication.destination), "0123456789") << testCase.error;
        EXPECT_FALSE(fs::exists(publication.source)) << testCase.error;
        ASSERT_EQ(claims.size(), 1u) << testCase.error;
        // A size of 0 puts the claim after the file's creation and before its first byte. The
        // caller knows the file's identity before it has any content, and can still refuse it by
        // throwing.
        EXPECT_EQ(sizesWhenClaimed, std::vector<std::uintmax_t>{0}) << testCase.error;
        // Writing changes neither inode nor birth time, so the identity claimed while the file was
        // empty still matches the finished one. A second file swapped in at the end would fail
        // here.
        EXPECT_EQ(claims.front(), FileIdentity::lookup(publication.destination).value()) << testCase.error;
        EXPECT_EQ(namesIn(publication.folder.path()), std::vector<std::string>{"out.wav"}) << testCase.error;
    }
}

// A rename creates no new file, so there is nothing to claim. A caller that needs the identity on
// both roads cannot rely on this hook alone.
TEST(ExclusivePublisher, TheRenameRoadNeverCallsClaimed) {
    const Publication publication;
    PublishRequest request = publication.request();
    int claims = 0;
    request.claimed = [&](const FileIdentity&) { ++claims; };
    ExclusivePublisher::publish(request, testsupport::testEnv());
    EXPECT_EQ(claims, 0);
}

// The link leads to a valid regular file, so the refusal shows that the copy examines the path
// itself and does not follow it.
TEST(ExclusivePublisher, TheCopyReadsOnlyARegularFile) {
    const Publication publication;
    fs::create_symlink(publication.source, publication.folder / ".link");
    PublishRequest request = publication.request();
    request.source = publication.folder / ".link";
    request.exclusiveRename = refusedWith(EOPNOTSUPP);

    EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }),
              "Could not save " + publication.destination.string() + ": " + request.source.string() +
                  " is not a regular file.");
    EXPECT_FALSE(fs::exists(publication.destination));
    EXPECT_TRUE(fs::is_symlink(request.source));

    request.source = publication.folder / "missing";
    EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }),
              "Could not save " + request.source.string() + ": No such file or directory");
}

// Exclusive copies are the user's documents: 0666 less the umask, not the
// private modes of the stores.
TEST(ExclusivePublisher, ACopyIsCreatedWithTheUsersUmask) {
    // The two masks give 0666 & ~022 = 0644 and 0666 & ~077 = 0600, so a fixed mode could pass one
    // round but not both.
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
        const Publication publication;
        PublishRequest request = publication.request();
        request.exclusiveRename = refusedWith(EINVAL);
        {
            // The umask belongs to the whole process, so it is changed only around the
            // publication.
            const testsupport::UmaskScope scope(umask);
            ExclusivePublisher::publish(request, testsupport::testEnv());
        }
        EXPECT_EQ(testsupport::permissionsOf(publication.destination), 0666 & ~umask) << umask;
    }
}

// Both stops come after the destination has been created, so the publisher has to take its own
// partial file away again. The claim fails before the first chunk; the cancellation takes effect
// after it.
TEST(ExclusivePublisher, ACopyStoppedPartWayLeavesNoDestination) {
    struct Case {
        const char* name;
        bool cancelAfterFirstChunk;
        bool claimFails;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"cancelled between chunks", true, false, "cancelled"},
        {"claim refused", false, true, "The reading is no longer wanted."},
    };
    for (const auto& testCase : cases) {
        const Publication publication("0123456789");
        PublishRequest request = publication.request();
        request.exclusiveRename = refusedWith(EOPNOTSUPP);
        request.pacing.chunkSize = 4;
        bool cancelled = false;
        std::vector<std::uintmax_t> written;
        request.isCancelled = [&] { return cancelled; };
        // Raises the flag from within the copy. The first chunk brings the file to 4 bytes and the
        // next look at isCancelled ends the copy, so `written` holds a single 4. Without that look
        // it would go on to 8 and 10.
        request.pacing.afterChunk = [&](std::int64_t) {
            written.push_back(fs::file_size(publication.destination));
            cancelled = testCase.cancelAfterFirstChunk;
        };
        if (testCase.claimFails) {
            request.claimed = [](const FileIdentity&) { throw AurenError::io("The reading is no longer wanted."); };
        }

        EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }), testCase.message) << testCase.name;
        EXPECT_EQ(written, testCase.cancelAfterFirstChunk ? std::vector<std::uintmax_t>{4}
                                                          : std::vector<std::uintmax_t>{})
            << testCase.name;
        EXPECT_EQ(readFile(publication.source), "0123456789") << testCase.name;
        EXPECT_EQ(namesIn(publication.folder.path()), std::vector<std::string>{".part"}) << testCase.name;
    }
}

// Moving a file does not disturb a descriptor open on it, so a copy can run on into the moved file
// while the path already names another. Success reported here would vouch for somebody else's
// data.
TEST(ExclusivePublisher, AFileTakingTheNameDuringTheCopyIsKept) {
    const Publication publication("0123456789");
    PublishRequest request = publication.request();
    request.exclusiveRename = refusedWith(EOPNOTSUPP);
    request.pacing.chunkSize = 4;
    request.pacing.afterChunk = [&](std::int64_t chunks) {
        // Ten bytes in chunks of 4 give three calls. Without this guard the second would move
        // "theirs" over ours-moved.
        if (chunks != 1) return;
        fs::rename(publication.destination, publication.folder / "ours-moved");
        writeFile(publication.destination, "theirs");
    };

    EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(request, testsupport::testEnv()); }),
              publication.destination.string() + " was replaced while it was being saved; the other file is kept.");
    EXPECT_EQ(readFile(publication.destination), "theirs");
    EXPECT_EQ(readFile(publication.source), "0123456789");
}

// A chunk size below one is treated as 1, as the copy could make no progress otherwise. "hello"
// then takes five chunks, and afterChunk receives the running count of chunks, 1 to 5.
TEST(ExclusivePublisher, AChunkSizeBelowOneCopiesByteByByte) {
    for (const std::int64_t chunkSize : {std::int64_t{0}, std::int64_t{-3}}) {
        const Publication publication("hello");
        PublishRequest request = publication.request();
        request.exclusiveRename = refusedWith(EINVAL);
        request.pacing.chunkSize = chunkSize;
        std::vector<std::int64_t> counts;
        request.pacing.afterChunk = [&](std::int64_t chunks) { counts.push_back(chunks); };
        ExclusivePublisher::publish(request, testsupport::testEnv());
        EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3, 4, 5})) << chunkSize;
        EXPECT_EQ(readFile(publication.destination), "hello") << chunkSize;
    }
}

// The clean-up's answer decides the error: a partial copy that stays is
// reported with where it is.
TEST(ExclusivePublisher, ACopyThatCannotBeRemovedIsReported) {
    // `message` is what the clean-up adds to the original error. It is empty when our partial file
    // is no longer at the destination, whether removed, absent or replaced by another, and then
    // the original error arrives alone.
    struct Case {
        Removal removal;
        const char* message;
    };
    const std::string refused = "The reading is no longer wanted.";
    const std::vector<Case> cases = {
        {Removal::removed(), ""},
        {Removal::absent(), ""},
        {Removal::notMatching(), ""},
        {Removal::notMatching("/m/.auren-delete-X/out.wav"),
         " The partly written file could not be removed: it is kept at /m/.auren-delete-X/out.wav."},
        {Removal::failed("Permission denied"), " The partly written file could not be removed: Permission denied"},
        {Removal::failed("Permission denied", "/m/t/out.wav"),
         " The partly written file could not be removed: Permission denied It is kept at /m/t/out.wav."},
    };
    for (const auto& testCase : cases) {
        const Publication publication;
        PublishRequest request = publication.request();
        request.exclusiveRename = refusedWith(EOPNOTSUPP);
        request.cleanupToken = "token";
        std::optional<FileIdentity> claimedIdentity;
        request.claimed = [&](const FileIdentity& identity) {
            claimedIdentity = identity;
            throw AurenError::io(refused);
        };
        std::vector<std::string> removals;
        // Records what it was asked and gives the row's answer; nothing is deleted. The word
        // "same" proves that the clean-up is bound to the claimed file and not just to its path.
        request.remove = [&](const fs::path& destination, const FileIdentity& identity,
                             const std::optional<std::string>& token) {
            removals.push_back(destination.string() + " " + token.value_or("none") + " " +
                               (claimedIdentity && identity == *claimedIdentity ? "same" : "other"));
            return testCase.removal;
        };

        std::string message;
        std::optional<FileIdentity> reported;
        try {
            ExclusivePublisher::publish(request, testsupport::testEnv());
        } catch (const ExclusivePublisher::CleanupFailed& error) {
            // CleanupFailed carries the claimed identity, so the remaining file can still be
            // recognised, and the first error as an exception pointer, so the cause is not lost.
            message = error.what();
            reported = error.identity();
            EXPECT_EQ(thrownMessage([&] { std::rethrow_exception(error.underlying()); }), refused);
        } catch (const AurenError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, refused + testCase.message) << ::testing::PrintToString(testCase.removal);
        EXPECT_EQ(reported.has_value(), std::string(testCase.message).size() > 0);
        if (reported) {
            EXPECT_EQ(*reported, *claimedIdentity);
        }
        EXPECT_EQ(removals, std::vector<std::string>{publication.destination.string() + " token same"});
        EXPECT_EQ(readFile(publication.source), "finished audio");
    }
}

// The path an open descriptor names, for the record of file steps.
std::string pathOf(int fd) {
    // Linux shows an open descriptor as a link under /proc/self/fd. With the error code overload
    // an unreadable link gives an empty path instead of an exception in the middle of a
    // publication.
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// The published file is on disk before its name is, and its name is on
// disk before the call returns.
TEST(ExclusivePublisher, TheRenameIsFlushedOnBothSides) {
    const Publication publication;
    std::vector<std::string> steps;
    SystemEnv env;
    env.files.fsync = [&](int fd) {
        steps.push_back("fsync " + pathOf(fd));
        return FileSteps::systemFsync(fd);
    };
    env.files.rename = [&](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
        steps.push_back(std::string("rename ") + from + " " + to + (flags == RENAME_NOREPLACE ? " exclusive" : ""));
        return FileSteps::systemRename(fromFolder, from, toFolder, to, flags);
    };
    ExclusivePublisher::publish(publication.request(), env);

    // The /proc links show resolved paths, so the expected folder is made canonical too; a
    // temporary folder reached through a symlink would not match otherwise. The rename is recorded
    // with the paths as the request gave them.
    const std::string folder = fs::canonical(publication.folder.path()).string();
    const std::string rename = publication.source.string() + " " + publication.destination.string();
    // In another order a crash could leave the name on content not yet written, or lose a name
    // already reported as saved.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "fsync " + folder + "/.part",
                         "rename " + rename + " exclusive",
                         "fsync " + folder,
                     }));
}

// A publication that cannot be flushed is not reported as done, and leaves
// the file under its temporary name: a source that cannot be flushed is
// never renamed, and a renamed file whose folder cannot be flushed goes back.
TEST(ExclusivePublisher, AFailedFlushLeavesTheSourceInPlace) {
    for (const bool folderFails : {false, true}) {
        const Publication publication;
        SystemEnv env;
        int renames = 0;
        // Fails either the folder's flush or the file's, told apart by fstat on the descriptor.
        // With folderFails true the source is flushed normally, so publish gets as far as the
        // rename.
        env.files.fsync = [folderFails](int fd) {
            struct stat status {};
            if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) == folderFails) {
                errno = EIO;
                return -1;
            }
            return FileSteps::systemFsync(fd);
        };
        env.files.rename = [&](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
            ++renames;
            return FileSteps::systemRename(fromFolder, from, toFolder, to, flags);
        };
        EXPECT_EQ(thrownMessage([&] { ExclusivePublisher::publish(publication.request(), env); }),
                  "Could not save " + publication.destination.string() + ": Input/output error")
            << folderFails;
        // Two renames are the move and its way back. Zero shows that the failed source flush
        // stopped the publication before the first.
        EXPECT_EQ(renames, folderFails ? 2 : 0) << folderFails;
        EXPECT_EQ(readFile(publication.source), "finished audio") << folderFails;
        EXPECT_FALSE(fs::exists(publication.destination)) << folderFails;
    }
}

}  // namespace ExclusivePublisherTests
}  // namespace auren
