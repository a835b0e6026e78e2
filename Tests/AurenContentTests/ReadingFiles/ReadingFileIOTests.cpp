/*
 * Tests the low-level file helpers of the reading code against real files in a temporary folder:
 * opening, bounded reading, hashing, atomic replacement and exclusive renaming. Failures are
 * checked as closely as successes, by error type, code and exact message, and by what is left on
 * disk. Faults that are hard to cause for real are injected by replacing a single step in
 * FileSteps. Digests are compared with a one-call OpenSSL hash, which shares no chunking with the
 * code under test.
 */
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "AurenContent/ReadingFiles/ReadingFileError.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadingFileIOTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// The digest is turned into lowercase hex, high half first: the byte 0xE3 gives 14 and then 3, so
// "e3".
std::string oneShotSHA256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* const hexDigits = "0123456789abcdef";
    std::string text;
    for (unsigned int index = 0; index < length; ++index) {
        text += hexDigits[digest[index] >> 4];
        text += hexDigits[digest[index] & 0xF];
    }
    return text;
}

// Hands the error back so that one loop can check several cases. If the open succeeds, the test is
// marked as failed and the placeholder's empty message and zero code fail the caller's comparisons
// too.
ReadingFileError openingError(const std::string& path, bool followLinks) {
    try {
        ReadingFileIO::openRegularFile(path, followLinks);
    } catch (const ReadingFileError& error) {
        return error;
    }
    ADD_FAILURE() << path << " opened";
    return ReadingFileError("", 0);
}

TEST(ReadingFileIO, OnlyARegularFileOpensAndAPipeIsRefusedWithoutWaitingForAWriter) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    testsupport::writeFile(root + "/file.txt", "text");
    fs::create_symlink(root + "/file.txt", root + "/link.txt");
    fs::create_directories(root + "/folder");
    // Opening a pipe for reading normally waits until someone opens it for writing. No one does
    // here, so a blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);

    EXPECT_TRUE(ReadingFileIO::openRegularFile(root + "/file.txt", false).valid());
    EXPECT_TRUE(ReadingFileIO::openRegularFile(root + "/link.txt", true).valid());
    struct Case {
        std::string path;
        bool followLinks;
        std::string message;
        int code;
    };
    // A pipe and a folder can be opened, so they are refused by their type, with EINVAL and a
    // message of its own. The link and the missing file fail in the open itself and carry the
    // system's code and text. The link is refused because following is off; the same link opened
    // above with it on.
    const Case cases[] = {
        {root + "/pipe", true, "Could not read " + root + "/pipe: it is not a regular file.", EINVAL},
        {root + "/folder", true, "Could not read " + root + "/folder: it is not a regular file.", EINVAL},
        {root + "/link.txt", false, "Could not read " + root + "/link.txt: Too many levels of symbolic links", ELOOP},
        {root + "/missing", true, "Could not read " + root + "/missing: No such file or directory", ENOENT},
    };
    for (const Case& c : cases) {
        const ReadingFileError error = openingError(c.path, c.followLinks);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.code, c.code) << c.path;
    }
    // The file comes back blocking: a read of the regular file is a plain read.
    const UniqueFD file = ReadingFileIO::openRegularFile(root + "/file.txt", true);
    // The flag that avoids waiting on a pipe must be cleared again before the descriptor is handed
    // over.
    EXPECT_EQ(::fcntl(file.get(), F_GETFL) & O_NONBLOCK, 0);
}

// The limit is inclusive: 10 bytes pass a limit of 10 and 11 do not. An empty file is a valid
// result and not an error.
TEST(ReadingFileIO, ASmallFileIsReadWholeUpToItsLimitAndRefusedPastIt) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    testsupport::writeFile(root + "/ten", std::string(10, 'a'));
    testsupport::writeFile(root + "/eleven", std::string(11, 'b'));
    testsupport::writeFile(root + "/empty", "");
    EXPECT_EQ(ReadingFileIO::readSmallFile(root + "/ten", 10), std::string(10, 'a'));
    EXPECT_EQ(ReadingFileIO::readSmallFile(root + "/empty", 10), "");
    // A file over the limit is reported as invalid input through AurenError, while a file that
    // cannot be opened gives a ReadingFileError with the system's code, so callers can tell the
    // two apart.
    const std::optional<AurenError> tooLarge =
        testsupport::errorOf([&] { ReadingFileIO::readSmallFile(root + "/eleven", 10); });
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind(), AurenError::Kind::invalidInput);
    EXPECT_STREQ(tooLarge->what(), (root + "/eleven is larger than 10 bytes.").c_str());
    try {
        ReadingFileIO::readSmallFile(root + "/missing", 10);
        ADD_FAILURE() << "a missing file was read";
    } catch (const ReadingFileError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

TEST(ReadingFileIO, AFilesDigestIsTheDigestOfItsBytesWhateverItsSizeAgainstTheChunks) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    const auto never = [] { return false; };
    // The sizes cover no data, a single byte, exactly 1 MiB, one byte more, and a length that is
    // no multiple of it. These are the places where a chunked loop could drop or repeat its last
    // piece.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1'048'576}, std::size_t{1'048'577},
                                   std::size_t{3'000'000}}) {
        std::string bytes(size, '\0');
        // The pattern repeats after 251 bytes, which does not divide a power of two, so
        // neighbouring chunks differ and a swapped or repeated one would change the digest.
        for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>((index * 131) % 251);
        testsupport::writeFile(root + "/data", bytes);
        EXPECT_EQ(ReadingFileIO::fileSHA256(root + "/data", never), oneShotSHA256(bytes)) << size;
        EXPECT_EQ(ReadingFileIO::sha256(bytes), oneShotSHA256(bytes)) << size;
    }
    EXPECT_EQ(ReadingFileIO::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ReadingFileIO, ACancelledHashStopsBeforeTheNextChunk) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    testsupport::writeFile(root + "/data", std::string(3'000'000, 'x'));
    int asked = 0;
    // The callback says no twice and yes the third time. A count of exactly 3 shows that the hash
    // asks between chunks and asks no more once told to stop.
    EXPECT_THROW(ReadingFileIO::fileSHA256(root + "/data", [&] { return ++asked > 2; }), CancellationError);
    EXPECT_EQ(asked, 3);
    // A yes to the very first question stops the hash as well, before a digest can be returned.
    EXPECT_THROW(ReadingFileIO::fileSHA256(root + "/data", [] { return true; }), CancellationError);
}

TEST(ReadingFileIO, AnAtomicWriteReplacesTheWholeFileOrLeavesTheOldOneAndNoTemporary) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    const std::string manifest = root + "/manifest.json";
    ReadingFileIO::atomicWrite(FileSteps{}, "first", manifest);
    EXPECT_EQ(testsupport::readFile(manifest), "first");
    ReadingFileIO::atomicWrite(FileSteps{}, "second, longer", manifest);
    EXPECT_EQ(testsupport::readFile(manifest), "second, longer");

    // One step is replaced and the others keep their defaults, so the write reaches the rename
    // with a finished temporary file on disk. The failing write below breaks off earlier, and both
    // must clean up.
    FileSteps failingRename;
    failingRename.rename = [](int, const char*, int, const char*, unsigned) {
        errno = EXDEV;
        return -1;
    };
    FileSteps failingWrite;
    failingWrite.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const std::pair<const FileSteps*, std::string> faults[] = {
        {&failingRename, "Could not save reading metadata: Invalid cross-device link"},
        {&failingWrite, "Could not save reading metadata: No space left on device"},
    };
    // The old content must survive each fault unshortened, and the folder must list the manifest
    // alone, which shows that the temporary was removed.
    for (const auto& [files, message] : faults) {
        const std::optional<AurenError> error =
            testsupport::errorOf([&] { ReadingFileIO::atomicWrite(*files, "third", manifest); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::io);
        EXPECT_STREQ(error->what(), message.c_str());
        EXPECT_EQ(testsupport::readFile(manifest), "second, longer");
        EXPECT_EQ(testsupport::namesIn(root), std::vector<std::string>{"manifest.json"});
    }
}

TEST(ReadingFileIO, TheExclusiveRenameNeverReplacesAFile) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    testsupport::writeFile(root + "/a", "a");
    testsupport::writeFile(root + "/b", "b");
    // Cleared first, so the EEXIST checked below can only come from this call.
    errno = 0;
    EXPECT_EQ(ExclusivePublisher::systemExclusiveRename(root + "/a", root + "/b", testsupport::testEnv()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::readFile(root + "/b"), "b");
    // The refused rename left the source in place, so the same file can now move to a free name.
    EXPECT_EQ(ExclusivePublisher::systemExclusiveRename(root + "/a", root + "/c", testsupport::testEnv()), 0);
    EXPECT_EQ(testsupport::readFile(root + "/c"), "a");
}

}  // namespace ReadingFileIOTests
}  // namespace auren
