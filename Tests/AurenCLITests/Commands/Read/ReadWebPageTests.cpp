// `murmel read https://…` as the user sees it: the page reader's sentence,
// and nothing of what the web engine logs.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ReadWebPageTests {

namespace fs = std::filesystem;

// The address of a port of 127.0.0.1 that refuses connections.
std::string refusingAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/article";
}

TEST(ReadWebPage, APageThatCannotBeLoadedSaysWhyInOneLineAndShowsNoEngineLogs) {
    const testsupport::TemporaryFolder folder;
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::map<std::string, std::string> environment{
        {"AUREN_SUPPORT_DIR", (folder.path() / "support").string()},
        {"XDG_CACHE_HOME", (folder.path() / "cache").string()},
        {"XDG_DATA_HOME", (folder.path() / "data").string()},
        // Qt's objects trip the sanitizer's type check.
        {"ASAN_OPTIONS", std::string(asan ? std::string(asan) + ":" : "") + "new_delete_type_mismatch=0"}};
    struct Case {
        std::string name;
        // QTWEBENGINE_DISABLE_SANDBOX as the user set it (empty: not set).
        std::string sandboxOptOut;
        bool rootOnly;
        std::string error;  // the line expected; empty: any one "Error: " line
    };
    const std::vector<Case> cases{
        {"as root", "", true,
         "Error: Web pages are not loaded as root: the web engine's sandbox does not run as root. Run murmel as your "
         "own user, or save the page's text to a file and read that."},
        // The engine starts (its sandbox turned off by the user where the
        // tests run as root) and logs; the page is refused.
        {"a refused connection", ::geteuid() == 0 ? "1" : "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0) continue;
        environment["QTWEBENGINE_DISABLE_SANDBOX"] = c.sandboxOptOut;
        const testsupport::ToolRun run = testsupport::runMurmel(
            {"read", refusingAddress(), "-o", (folder.path() / "web.m4a").string()}, environment);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = testsupport::linesOf(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        if (c.error.empty()) {
            EXPECT_TRUE(lines.front().starts_with("Error: ")) << run.err;
        } else {
            EXPECT_EQ(lines.front(), c.error);
        }
        EXPECT_FALSE(fs::exists(folder.path() / "web.m4a"));
    }
}

}  // namespace ReadWebPageTests
}  // namespace auren
