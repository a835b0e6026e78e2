/*
 * Checks how a hub token is found and how it is sent. The first test plants token files in a
 * temporary folder and looks them up through made-up environments, so the real environment plays
 * no part. The second wraps a fetch with a token and reads the headers that a loopback server
 * received.
 */
#include "AurenStorage/Models/HubToken.hpp"

#include <gtest/gtest.h>

#include "AurenStorage/Models/CurlFetch.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace HubTokenTests {

using namespace auren::testsupport;

// Where the hub's client keeps its token, in the order it looks, and what
// a token must be to be sent.
TEST(HubToken, IsFoundWhereTheHubClientKeepsItAndOnlyWhenItCanBeSent) {
    TemporaryFolder folder;
    // Creates the parent folders as needed and returns the full path, for use as a variable's
    // value.
    const auto file = [&](const std::string& name, const std::string& bytes) {
        fs::create_directories((folder / name).parent_path());
        writeFile(folder / name, bytes);
        return (folder / name).string();
    };
    const std::string home = (folder / "home").string();
    const std::string inHome = file("home/.cache/huggingface/token", "hf_home\n");
    // The spaces and the CR LF around this token must be gone from the result, while the space
    // inside "hf_one two" below makes that token unusable.
    file("hub/token", "  hf_hubhome \r\n");
    file("xdg/huggingface/token", "hf_xdg");
    const std::string custom = file("custom/token", "hf_custom");
    const std::string spaced = file("spaced/token", "hf_one two");
    // 5000 bytes is over the 4096 that a token file may have.
    const std::string big = file("big/token", std::string(5000, 'a'));
    fs::create_directories(folder / "folder-token");
    const struct {
        std::string what;
        Environment environment;
        std::optional<std::string> token;
    } cases[] = {
        {"the variable first", {{"HF_TOKEN", " hf_variable\n"}, {"HOME", home}}, "hf_variable"},
        {"an empty variable does not count", {{"HF_TOKEN", ""}, {"HOME", home}}, "hf_home"},
        {"a variable of spaces does not count", {{"HF_TOKEN", " \n"}, {"HOME", home}}, "hf_home"},
        {"HF_TOKEN_PATH before HF_HOME",
         {{"HF_TOKEN_PATH", custom}, {"HF_HOME", (folder / "hub").string()}, {"HOME", home}}, "hf_custom"},
        {"HF_HOME's token", {{"HF_HOME", (folder / "hub").string()}, {"HOME", home}}, "hf_hubhome"},
        {"the cache folder's", {{"XDG_CACHE_HOME", (folder / "xdg").string()}, {"HOME", home}}, "hf_xdg"},
        {"the home folder's", {{"HOME", home}}, "hf_home"},
        {"no token anywhere", {{"HOME", (folder / "nobody").string()}}, std::nullopt},
        {"no home", {}, std::nullopt},
        // Nothing that could add a header line or break one is sent.
        {"a variable with a line break inside", {{"HF_TOKEN", "hf_a\r\nX-Other: 1"}, {"HOME", home}}, std::nullopt},
        {"a variable beyond ASCII", {{"HF_TOKEN", "hf_\xC3\xA9"}, {"HOME", home}}, std::nullopt},
        {"a file with a space inside", {{"HF_TOKEN_PATH", spaced}}, std::nullopt},
        {"a file over 4 KiB", {{"HF_TOKEN_PATH", big}}, std::nullopt},
        {"a folder named token", {{"HF_TOKEN_PATH", (folder / "folder-token").string()}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A blank variable is skipped and the search goes on to the home folder. One with a line
        // break or a non-ASCII byte ends the search with no token, even though the home folder
        // holds a good one.
        EXPECT_EQ(HubToken::find(c.environment), c.token);
    }
    // The file that HOME led to is also found when named directly, with no HOME set.
    EXPECT_EQ(HubToken::find({{"HF_TOKEN_PATH", inHome}}), "hf_home");
}

// The token reaches the hub as a bearer header with every request, the
// ranged ones included.
TEST(HubToken, TravelsAsABearerHeaderWithEveryRequest) {
    LoopbackHTTPServer hub;
    hub.serve("/file", {.body = "hello"});
    // The wrapper has the same call shape as the plain fetch, so callers pass offsets and
    // callbacks as before.
    const ModelFetch fetch = HubToken::authorized(CurlFetch{}.fetch(), "hf_secret");
    std::string body;
    const auto accept = [](const HubResponse&) { return true; };
    const auto take = [&](std::string_view piece) { body.append(piece); };
    fetch({hub.url("/file"), 0}, accept, take, {});
    fetch({hub.url("/file"), 2}, accept, take, {});
    // The first request brings "hello" and the second, from offset 2, brings "llo"; both are
    // appended to the same string.
    EXPECT_EQ(body, "hellollo");
    // Must stop the test on a mismatch, because the second request is indexed below.
    ASSERT_EQ(hub.requests().size(), 2u);
    for (const auto& request : hub.requests()) EXPECT_EQ(request.header("authorization"), "Bearer hf_secret");
    EXPECT_EQ(hub.requests()[1].header("range"), "bytes=2-");
}

}  // namespace HubTokenTests
}  // namespace auren
