/*
 * Reads text files through DocumentText::readTextFile and checks the size cap, the error sentences
 * and the cleaned-up text. Failures go through readingError, which turns a thrown AurenError into
 * a value to compare. The cap test also passes its own read step, which counts the bytes and so
 * shows how far reading went before a file was refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace DocumentTextFileTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;

// 16 × 1024 × 1024 bytes, the size that the error sentence calls 16 MB.
constexpr std::int64_t sayCap = 16'777'216;

// The text read is thrown away; a call that succeeds gives an empty optional, which the callers
// assert against. With the default step no read function of the test's own is passed in.
std::optional<AurenError> readingError(const std::string& path, std::int64_t cap = sayCap,
                                       const DocumentText::ReadStep& read = {}) {
    return testsupport::errorOf([&] { DocumentText::readTextFile(path, cap, read); });
}

TEST(DocumentTextFile, AFileAtTheCapIsReadAndOneByteMoreIsRefusedAfterABoundedRead) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    // The newline is the last of exactly sayCap bytes, so this file is as large as is still
    // allowed.
    testsupport::writeFile(root + "/at-cap.txt", std::string(sayCap - 1, 'a') + "\n");
    // Well beyond the cap, so a reader that went on to the end would be seen to read more than cap
    // + 1 bytes.
    testsupport::writeFile(root + "/over.txt", std::string(sayCap + 4096, 'b'));
    std::size_t asked = 0;
    std::size_t read = 0;
    // Hands out at most 65,536 bytes a call, so the reader has to put up with short reads and keep
    // asking: the file at the cap takes 256 of them. It notes the largest request and sums what
    // was really read.
    const DocumentText::ReadStep counting = [&](int fd, void* into, std::size_t count) {
        asked = std::max(asked, count);
        const ssize_t got = ::read(fd, into, std::min<std::size_t>(count, 65'536));
        // End of file returns 0 and an error returns -1; neither may be added to the unsigned
        // total.
        if (got > 0) read += static_cast<std::size_t>(got);
        return got;
    };
    EXPECT_EQ(DocumentText::readTextFile(root + "/at-cap.txt", sayCap, counting).size(), std::size_t(sayCap));
    // Only the total starts again; `asked` keeps the largest request of both runs.
    read = 0;
    const std::optional<AurenError> tooLarge = readingError(root + "/over.txt", sayCap, counting);
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind(), AurenError::Kind::invalidInput);
    EXPECT_STREQ(tooLarge->what(), (root + "/over.txt is larger than 16 MB.").c_str());
    // One byte past the cap, 16,777,217 in all, is enough to know that the file is too large.
    EXPECT_EQ(read, std::size_t(sayCap + 1));
    // No single request exceeds that bound either, so the reader never asks for the whole of an
    // oversized file.
    EXPECT_LE(asked, std::size_t(sayCap + 1));
}

TEST(DocumentTextFile, EachFileThatIsNoTextHasItsOwnSentence) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    // Whitespace alone counts as empty.
    testsupport::writeFile(root + "/blank.txt", "  \n\t\r\n ");
    testsupport::writeFile(root + "/empty.txt", "");
    // E9 is é in Latin-1, but in UTF-8 it opens a longer sequence, so without a mark the file is
    // refused and not guessed at.
    testsupport::writeFile(root + "/latin1.txt", "caf\xE9");
    testsupport::writeFile(root + "/odd-utf16.txt", "\xFE\xFF\x00\x41\x00");
    // Nothing ever writes to this FIFO, so a reader that opened it in the ordinary blocking way
    // would wait forever.
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    fs::create_directories(root + "/folder");
    const std::pair<std::string, std::string> cases[] = {
        {root + "/blank.txt", root + "/blank.txt is empty or is not UTF-8 text."},
        {root + "/empty.txt", root + "/empty.txt is empty or is not UTF-8 text."},
        {root + "/latin1.txt", root + "/latin1.txt is empty or is not UTF-8 text."},
        {root + "/odd-utf16.txt", root + "/odd-utf16.txt is empty or is not UTF-8 text."},
        {root + "/pipe", "Could not read " + root + "/pipe: it is not a regular file."},
        {root + "/folder", "Could not read " + root + "/folder: it is not a regular file."},
        {root + "/missing.txt", "Could not read " + root + "/missing.txt: No such file or directory"},
    };
    for (const auto& [path, message] : cases) {
        const std::optional<AurenError> error = readingError(path);
        ASSERT_TRUE(error) << path;
        // Files that cannot be opened are reported as invalid input here too, with the system's
        // reason in the sentence.
        EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput) << path;
        EXPECT_STREQ(error->what(), message.c_str());
    }
}

TEST(DocumentTextFile, ALinkIsFollowedAndTheTextComesBackUntrimmedWithLFLineEnds) {
    TemporaryFolder folder;
    const std::string root = folder.path().string();
    // A mark, leading spaces and CR LF line ends: the mark goes and the line ends become LF, but
    // the spaces and the final line end stay.
    testsupport::writeFile(root + "/text.txt", "\xEF\xBB\xBF  Hello\r\nworld\r\n");
    fs::create_symlink(root + "/text.txt", root + "/link.txt");
    EXPECT_EQ(DocumentText::readTextFile(root + "/link.txt", sayCap), "  Hello\nworld\n");
}

}  // namespace DocumentTextFileTests
}  // namespace auren
