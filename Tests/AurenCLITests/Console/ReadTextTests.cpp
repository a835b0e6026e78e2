/*
 * Exercises readText with real descriptors: a pipe, a pseudo-terminal, /dev/zero, and -1 where
 * nothing may be read. Arguments win over the input; without them the input is read up to a cap,
 * decoded and normalized, or refused with an AurenError. Most cases go through readPiped, which
 * turns a thrown message into a string with "error: " in front, so results and refusals fit in one
 * table.
 */
#include "AurenCLI/Console/ReadText.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace ReadTextTests {

// The result of readText with no arguments and `bytes` piped on the input,
// or the message it throws.
std::string readPiped(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // A pipe holds a limited amount, so writing 200,000 bytes before reading would block forever;
    // a second thread feeds it instead. Closing the write end afterwards is what gives the reader
    // its end of file.
    std::thread writer([&] {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const auto count = ::write(fds[1], bytes.data() + written, bytes.size() - written);
            if (count <= 0) break;
            written += static_cast<std::size_t>(count);
        }
        ::close(fds[1]);
    });
    std::string result;
    try {
        result = readText({}, fds[0]);
    } catch (const AurenError& error) {
        result = std::string("error: ") + error.what();
    }
    // The read end stays open until the writer is done, so readText has to take in enough for the
    // rest to fit in the pipe, or this join would never return.
    writer.join();
    ::close(fds[0]);
    return result;
}

TEST(ReadText, ArgumentsAreJoinedWithoutReadingTheInput) {
    // A read from -1 would fail, so these results show that the input was left alone. One empty
    // argument still counts as an argument and gives empty text.
    EXPECT_EQ(readText({"a", "b"}, -1), "a b");
    EXPECT_EQ(readText({""}, -1), "");
    EXPECT_EQ(readText({" x ", "y\n"}, -1), " x  y\n");
}

TEST(ReadText, ATerminalOnTheInputIsRefused) {
    // A pseudo-terminal stands in for a user's keyboard. O_NOCTTY keeps it from becoming the
    // controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    try {
        readText({}, terminal);
        ADD_FAILURE() << "a terminal was read";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        EXPECT_STREQ(error.what(), "Provide text as arguments or pipe it on stdin.");
    }
    ::close(terminal);
    ::close(master);
}

TEST(ReadText, PipedInput) {
    const std::string refused = "error: Input is empty or is not UTF-8 text.";
    // The marks are separate literals because a hex escape would swallow the letters c, a and f as
    // further digits. The UTF-16 case gives its length, since its zero bytes would otherwise end
    // the string early.
    const std::pair<std::string, std::string> cases[] = {
        {"  word\n", "  word\n"},
        {"", refused},
        {"  \n\t\n \r\n", refused},
        {"caf\xC3\x28", refused},                       // invalid UTF-8, no byte-order mark
        {"one\r\ntwo\rthree", "one\ntwo\nthree"},       // carriage returns become line feeds
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 mark dropped
        {"\xEF\xBB\xBF" "caf\xE9", "caf\xEF\xBF\xBD"},  // after a mark, a bad byte is repaired
        {std::string("\xFF\xFEh\0i\0", 6), "hi"},       // UTF-16 little-endian
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(readPiped(bytes), expected) << bytes;
    // More than one pipe's worth arrives whole.
    const std::string large(200'000, 'x');
    EXPECT_EQ(readPiped(large), large);
}

TEST(ReadText, AnInputPastTheCapIsRefusedWithoutBeingReadWhole) {
    const std::string refusal = "error: Standard input is larger than 16 MB.";
    // The cap itself is still accepted; one byte more is refused.
    const std::string atCap(maximumInputBytes, 'x');
    EXPECT_EQ(readPiped(atCap).size(), maximumInputBytes);
    EXPECT_EQ(readPiped(atCap + "x"), refusal);

    // An endless input (/dev/zero) ends after one byte past the cap.
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    try {
        readText({}, zero);
        ADD_FAILURE() << "/dev/zero was read";
    } catch (const AurenError& error) {
        // The kind is checked here because readPiped keeps only the message.
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(std::string("error: ") + error.what(), refusal);
    }
    ::close(zero);
}

}  // namespace ReadTextTests
}  // namespace auren
