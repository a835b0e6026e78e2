/*
 * Runs PinnedDownload against a real HTTP server on the loopback interface and a temporary folder.
 * A transfer fills a file below the staging folder and goes by its length, verify then compares
 * the digest and deletes a file that fails, and copy with promoteCopy brings in a file the user
 * already has. The fixture ties these together: it holds the folder, the server, the fetch
 * function and the progress reports, and the tests compare the bytes on disk with the Range
 * headers the server saw. Later tests replace the fetch function or the environment to stop a run
 * midway or make a file step fail.
 */
#include <gtest/gtest.h>

#include <stop_token>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace PinnedDownloadTests {

using namespace auren::testsupport;
using Server = LoopbackHTTPServer;

// Passed to verify by the caller and expected back word for word, so a test can tell a failed
// check from other errors.
const std::string damaged = "The file is damaged and was deleted.";

std::string sha256Of(const std::string& data) {
    SHA256 digest;
    digest.update(data.data(), data.size());
    return digest.hexDigest();
}

// Bytes that differ from block to block.
std::string bodyOf(std::size_t size) {
    // The product alone repeats after 256 bytes, which would make equal blocks of 1048576 bytes.
    // Adding i / 1000 shifts the pattern by one after each thousand bytes, so a block written
    // twice or in the wrong place changes the content. Byte 1000, for example, is (7919000 + 1) &
    // 0xFF = 153.
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7919 + i / 1000) & 0xFF);
    return body;
}

// The last field, the SHA-1, stays empty, so these pins are checked by SHA-256 and carry a known
// size.
PinnedFile pinOf(const std::string& body, const std::string& path = "models/o/n/model.bin") {
    return PinnedFile{path, static_cast<std::int64_t>(body.size()), sha256Of(body), ""};
}

// One run's surroundings. The folder is declared first and therefore destroyed last, after the
// server and the fetch function.
struct Fixture {
    TemporaryFolder folder;
    Server server;
    std::vector<double> progress;
    // A plain member so that a test can wrap it, as the cancellation test does, without changing
    // how transfer is called.
    ModelFetch fetch = CurlFetch{}.fetch();

    fs::path staging() const { return folder / "model.download"; }
    // Has to match the default path in pinOf; a test that gives its pin another path must build
    // its own file name.
    fs::path file() const { return staging() / "models" / "o" / "n" / "model.bin"; }

    // The folders a transfer creates begin with models/, so the staging folder itself is made
    // here.
    Fixture() { fs::create_directory(staging()); }

    // The address is /model.bin whatever the pin says: the pin's path decides where the bytes
    // land, not what is asked for. Progress accumulates over repeated calls in one test.
    void transfer(const PinnedFile& pin, std::stop_token token = {}, const SystemEnv& env = testEnv()) {
        PinnedDownload::transfer(
            staging(), pin, server.url("/model.bin"), fetch,
            PinnedDownload::Phase{[this](double value) { progress.push_back(value); }, std::move(token), env});
    }

    // One entry a request, in order of arrival, with nullopt where no Range header was sent. This
    // shows whether a run resumed or began at byte zero.
    std::vector<std::optional<std::string>> ranges() const {
        std::vector<std::optional<std::string>> seen;
        for (const auto& request : server.requests()) seen.push_back(request.header("range"));
        return seen;
    }
};

// Turns the outcome into text so that a call that wrongly succeeds shows up as "no error" in the
// comparison. Exceptions of other types pass through and fail the test.
template <class Body>
std::string messageOf(Body body) {
    try {
        body();
    } catch (const AurenError& error) {
        return error.message();
    }
    return "no error";
}

// Two full blocks and a rest of 1000 bytes make three writes, so the last, partial block is
// covered as well.
TEST(PinnedDownload, DownloadsAWholeFileInBlocksAndChecksIt) {
    Fixture f;
    const std::string body = bodyOf(2 * PinnedDownload::blockSize + 1000);
    f.server.serve("/model.bin", {.body = body});
    f.transfer(pinOf(body));
    EXPECT_EQ(readFile(f.file()), body);
    EXPECT_EQ(permissionsOf(f.file()), 0600u);
    EXPECT_EQ(permissionsOf(f.staging() / "models"), 0700u);
    EXPECT_EQ(f.ranges(), (std::vector<std::optional<std::string>>{std::nullopt}));
    // One report a written block, then the end.
    ASSERT_EQ(f.progress.size(), 4u);
    // The size is spelled out here, so changing blockSize breaks this line: 1048576 of 2098152
    // bytes is about 0.49976.
    EXPECT_DOUBLE_EQ(f.progress[0], 1048576.0 / static_cast<double>(body.size()));
    EXPECT_DOUBLE_EQ(f.progress.back(), 1.0);
    // A separate step, because transfer itself does not compare the digest.
    EXPECT_NO_THROW(PinnedDownload::verify(f.staging(), pinOf(body), damaged, {nullptr, {}, testEnv()}));
}

// The length of the file on disk is the whole resume state: 123457 bytes kept means the next
// request starts at offset 123457.
TEST(PinnedDownload, ACutBodyKeepsWhatArrivedAndTheNextRunAsksForTheRest) {
    Fixture f;
    const std::string body = bodyOf(300000);
    f.server.serve("/model.bin", {.body = body, .cutAfter = 123457});
    EXPECT_THROW(f.transfer(pinOf(body)), AurenError);
    EXPECT_EQ(readFile(f.file()), body.substr(0, 123457));

    f.server.serve("/model.bin", {.body = body});
    f.transfer(pinOf(body));
    EXPECT_EQ(readFile(f.file()), body);
    EXPECT_EQ(f.ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=123457-"}));
}

TEST(PinnedDownload, AFileOfThePinnedLengthIsNotFetchedAndALongerOneStartsAgain) {
    Fixture f;
    const std::string body = bodyOf(5000);
    f.server.serve("/model.bin", {.body = body});
    fs::create_directories(f.file().parent_path());
    // Right length, wrong content. Transfer still asks for nothing, because it judges by length
    // and leaves the content to verify.
    writeFile(f.file(), std::string(5000, 'x'));
    f.transfer(pinOf(body));
    EXPECT_TRUE(f.server.requests().empty());

    // One byte more than the pin cannot be a beginning of the file, so it is fetched from zero and
    // no Range header is sent.
    writeFile(f.file(), std::string(5001, 'x'));
    f.transfer(pinOf(body));
    EXPECT_EQ(readFile(f.file()), body);
    EXPECT_EQ(f.ranges(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

// The 11 bytes on disk lead to a request from offset 11, but the server answers with the whole
// body. The old bytes must go first; appending would give 5011 bytes instead of 5000.
TEST(PinnedDownload, AHubThatIgnoresTheRangeStartsTheFileAgain) {
    Fixture f;
    const std::string body = bodyOf(5000);
    f.server.serve("/model.bin", {.body = body, .ignoreRange = true});
    fs::create_directories(f.file().parent_path());
    writeFile(f.file(), "stale bytes");
    f.transfer(pinOf(body));
    EXPECT_EQ(readFile(f.file()), body);
    EXPECT_EQ(f.ranges(), (std::vector<std::optional<std::string>>{"bytes=11-"}));
}

// The answer has to be judged before the partial file is cut or extended, or a bad reply would
// cost the bytes already there.
TEST(PinnedDownload, UnacceptableAnswersLeaveThePartialFileAsItWas) {
    const std::string body = bodyOf(5000);
    struct Case {
        Server::Route route;
        std::string message;
    };
    // With 11 of 5000 bytes on disk, a fitting answer is 11-4999/5000, which is 4989 bytes. The
    // cases break one thing at a time: the total (5001), the start (12), the status (500), and a
    // whole body that is one byte short (4999).
    const std::vector<Case> cases = {
        {{.body = body, .contentRange = "bytes 11-4999/5001"}, "The model hub did not send model.bin (HTTP 206, 4989 bytes)."},
        {{.body = body, .status = 206, .contentRange = "bytes 12-4999/5000"}, "The model hub did not send model.bin (HTTP 206, 4989 bytes)."},
        {{.body = body, .status = 500}, "The model hub did not send model.bin (HTTP 500, 4989 bytes)."},
        {{.body = body.substr(1), .ignoreRange = true}, "The model hub did not send model.bin (HTTP 200, 4999 bytes)."},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.server.serve("/model.bin", c.route);
        fs::create_directories(f.file().parent_path());
        writeFile(f.file(), body.substr(0, 11));
        EXPECT_EQ(messageOf([&] { f.transfer(pinOf(body)); }), c.message);
        EXPECT_EQ(readFile(f.file()), body.substr(0, 11));
    }
}

TEST(PinnedDownload, RedirectsAreFollowedOnlyToHttps) {
    Fixture f;
    const std::string body = bodyOf(100);
    f.server.serve("/other.bin", {.body = body});
    f.server.serve("/model.bin", {.redirectTo = f.server.url("/other.bin")});
    EXPECT_THROW(f.transfer(pinOf(body)), AurenError);
    // A single request proves that the plain http target was never contacted, rather than fetched
    // and then discarded.
    EXPECT_EQ(f.server.requests().size(), 1u);
    EXPECT_EQ(readFile(f.file()), "");

    // An https address is followed (the server sees the handshake).
    f.server.serve("/model.bin", {.redirectTo = "https://127.0.0.1:" + std::to_string(f.server.port()) + "/other.bin"});
    // This fails too, so the exception alone does not tell a followed redirect from a refused one;
    // the recorded requests do.
    EXPECT_THROW(f.transfer(pinOf(body)), AurenError);
    const auto requests = f.server.requests();
    // The count runs on from the first half: one request there, then /model.bin again, then the
    // handshake at index 2.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].method, "TLS");
}

TEST(PinnedDownload, AnEmptyOrUnsafePinIsRefusedBeforeAnyRequest) {
    Fixture f;
    f.server.serve("/model.bin", {.body = "abc"});
    // In order: no digest at all, a path that climbs out of the staging folder, and an absolute
    // path. The last two have a correct size and digest, so the path is the sole reason to refuse
    // them.
    const std::vector<PinnedFile> pins = {
        {"models/o/n/model.bin", 3, "", ""},
        {"models/../../model.bin", 3, sha256Of("abc"), ""},
        {"/tmp/model.bin", 3, sha256Of("abc"), ""},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(messageOf([&] { f.transfer(pin); }).starts_with("This build of Murmel has no usable pin for "));
    }
    EXPECT_TRUE(f.server.requests().empty());
    // The refusal comes before the first folder is made, so nothing is left to tidy up.
    EXPECT_FALSE(entryExists(f.staging() / "models"));
}

TEST(PinnedDownload, ASha1PinTakesTheLengthFromTheAnswerAndChecksTheDigest) {
    Fixture f;
    f.server.serve("/model.bin", {.body = "abc"});
    // A size of -1 means the length is unknown beforehand. The digest is in capitals, so this also
    // covers a comparison that ignores case.
    const PinnedFile pin{"models/o/n/model.bin", -1, "", "A9993E364706816ABA3E25717850C26C9CD0D89D"};
    f.transfer(pin);
    EXPECT_NO_THROW(PinnedDownload::verify(f.staging(), pin, damaged, {nullptr, {}, testEnv()}));
    // Already whole: the hub says so with 416, and nothing changes.
    f.transfer(pin);
    // Without a pinned size the finished file cannot be recognised by its length, so the second
    // run has to ask for what follows byte 3.
    EXPECT_EQ(f.ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=3-"}));
    EXPECT_EQ(readFile(f.file()), "abc");

    f.server.serve("/model.bin", {.body = "abd"});
    // With the old file in place the next run would ask from offset 3 again and never receive the
    // changed body.
    fs::remove(f.file());
    // Succeeds although the content is wrong, since "abd" has the announced length; verify finds
    // the difference.
    f.transfer(pin);
    EXPECT_EQ(messageOf([&] { PinnedDownload::verify(f.staging(), pin, damaged, {nullptr, {}, testEnv()}); }), damaged);
    EXPECT_FALSE(entryExists(f.file()));
}

TEST(PinnedDownload, AChangedByteOrLengthDeletesTheFile) {
    const std::string body = bodyOf(4000);
    std::string changed = body;
    // Flips one bit and keeps the length at 4000, so just the digest can reveal it. The other case
    // drops the first byte and has length 3999.
    changed[1234] ^= 1;
    for (const auto& onDisk : {changed, body.substr(1)}) {
        Fixture f;
        fs::create_directories(f.file().parent_path());
        writeFile(f.file(), onDisk);
        EXPECT_EQ(messageOf([&] {
                      PinnedDownload::verify(f.staging(), pinOf(body), damaged, {nullptr, {}, testEnv()});
                  }),
                  damaged);
        EXPECT_FALSE(entryExists(f.file()));
    }
}

TEST(PinnedDownload, AStoppedTokenEndsTheTransferAsACancellation) {
    Fixture f;
    const std::string body = bodyOf(3 * PinnedDownload::blockSize);
    f.server.serve("/model.bin", {.body = body});
    std::stop_source stop;
    // Wraps the real fetch and asks for the stop after a piece has been handed on, so the stop
    // falls in the middle of the body without any timing. Three blocks are large enough for bytes
    // to be outstanding then.
    f.fetch = [inner = CurlFetch{}.fetch(), &stop](const ModelFetchRequest& request, const auto& onResponse,
                                                  const auto& onBody, std::stop_token token) {
        inner(request, onResponse, [&](std::string_view piece) {
            onBody(piece);
            stop.request_stop();
        }, token);
    };
    EXPECT_THROW(f.transfer(pinOf(body), stop.get_token()), CancellationError);
    // What arrived before the stop is kept for the next run.
    const std::string kept = readFile(f.file());
    EXPECT_LT(kept.size(), body.size());
    // Whatever was kept must be an exact beginning of the body, because the next run continues
    // from its length.
    EXPECT_EQ(kept, body.substr(0, kept.size()));
}

TEST(PinnedDownload, NeverWritesThroughALinkOrADotDotComponent) {
    // The three cases aim at the same place, outside/model.bin. A planted link or path that was
    // followed would therefore leave an entry in that folder.
    struct Case {
        const char* name;
        std::function<void(const fs::path& staging, const fs::path& outside)> plant;
        std::string path;
        bool copyRefused;  // a link at the file's own name does not stand in the copy's way
    };
    const std::vector<Case> cases = {
        {"a linked folder on the way",
         [](const fs::path& staging, const fs::path& outside) {
             fs::create_directories(staging / "models");
             fs::create_directory_symlink(outside, staging / "models" / "o");
         },
         "models/o/model.bin", true},
        {"a link in the file's place",
         [](const fs::path& staging, const fs::path& outside) {
             fs::create_directories(staging / "models" / "o");
             // The target does not exist, so opening through this link for writing would create
             // it, which the checks below would notice.
             fs::create_symlink(outside / "model.bin", staging / "models" / "o" / "model.bin");
         },
         "models/o/model.bin", false},
        {"a dot-dot component", [](const fs::path&, const fs::path&) {}, "models/../../outside/model.bin", true},
    };
    for (const auto& c : cases) {
        Fixture f;
        const fs::path outside = f.folder / "outside";
        fs::create_directory(outside);
        c.plant(f.staging(), outside);
        const std::string body = "abc";
        f.server.serve("/model.bin", {.body = body});
        PinnedFile pin{c.path, 3, sha256Of(body), ""};
        EXPECT_ANY_THROW(f.transfer(pin)) << c.name;
        EXPECT_FALSE(entryExists(outside / "model.bin")) << c.name;
        // The copy is written beside the final name. That is why a link called model.bin is not in
        // its way, while a linked folder or a dot-dot component still is.
        EXPECT_EQ(PinnedDownload::copyPin(pin).relativePath, c.path + ".copy");
        writeFile(f.folder / "mine.bin", body);
        if (c.copyRefused) {
            EXPECT_ANY_THROW(
                PinnedDownload::copy(f.folder / "mine.bin", f.staging(), pin, "size", {nullptr, {}, testEnv()}))
                << c.name;
        } else {
            PinnedDownload::copy(f.folder / "mine.bin", f.staging(), pin, "size", {nullptr, {}, testEnv()});
            // The copy replaces the link itself.
            PinnedDownload::promoteCopy(f.staging(), pin, testEnv());
            EXPECT_FALSE(fs::is_symlink(f.staging() / c.path)) << c.name;
            EXPECT_EQ(readFile(f.staging() / c.path), body) << c.name;
        }
        EXPECT_FALSE(entryExists(outside / "model.bin.copy")) << c.name;
        // Catches leftovers under other names too, such as a temporary file.
        EXPECT_EQ(namesIn(outside), std::vector<std::string>{}) << c.name;
    }
}

TEST(PinnedDownload, ACopyOfTheUsersFileIsCheckedThenTakesTheFilesPlace) {
    Fixture f;
    const std::string body = bodyOf(3000);
    writeFile(f.folder / "mine.bin", body);
    writeFile(f.folder / "short.bin", body.substr(1));
    const PinnedFile pin = pinOf(body);
    // One byte short is refused by size, with the message the caller passed in.
    EXPECT_EQ(messageOf([&] {
                  PinnedDownload::copy(f.folder / "short.bin", f.staging(), pin, "size differs",
                                       {nullptr, {}, testEnv()});
              }),
              "size differs");
    PinnedDownload::copy(f.folder / "mine.bin", f.staging(), pin, "size differs",
                         {[&](double value) { f.progress.push_back(value); }, {}, testEnv()});
    EXPECT_EQ(f.progress.back(), 1.0);
    // The copy is verified under its own pin before it is promoted, so unchecked content does not
    // take the final name.
    PinnedDownload::verify(f.staging(), PinnedDownload::copyPin(pin), damaged, {nullptr, {}, testEnv()});
    PinnedDownload::promoteCopy(f.staging(), pin, testEnv());
    EXPECT_EQ(readFile(f.file()), body);
    EXPECT_FALSE(entryExists(fs::path(f.file().string() + ".copy")));
    // The user's file is copied, not moved, and has to survive the whole sequence.
    EXPECT_EQ(readFile(f.folder / "mine.bin"), body);
}

TEST(PinnedDownload, EveryWriteStepGoesThroughTheFileLayersSeams) {
    Fixture f;
    const std::string body = bodyOf(1000);
    f.server.serve("/model.bin", {.body = body});
    FaultPlan plan;
    const SystemEnv env = envWithHooks({.faultPlan = &plan});
    f.transfer(pinOf(body), {}, env);
    // The order matters for durability: after a folder is made, its parent is flushed so that the
    // new entry lasts, and the file's content is flushed before the folder that names it.
    EXPECT_EQ(plan.steps(), (std::vector<std::string>{"open models/", "fsync model.download/", "open o/", "fsync models/",
                                                      "open n/", "fsync o/", "fsync model.bin", "fsync n/"}));

    // A failing flush of the file fails the download.
    FaultPlan failing(std::set<int>{6});
    const SystemEnv failingEnv = envWithHooks({.faultPlan = &failing});
    // Left in place, the finished file would have the pinned length and the second run would skip
    // the download and its steps.
    fs::remove_all(f.staging() / "models");
    EXPECT_THROW(f.transfer(pinOf(body), {}, failingEnv), AurenError);
}

// The file a transfer fills, and its folders, are made through its phase's
// environment: one that refuses to open files ends it before any request.
TEST(PinnedDownload, TheFileIsOpenedThroughThePhasesEnvironment) {
    Fixture f;
    const std::string body = bodyOf(1000);
    f.server.serve("/model.bin", {.body = body});
    SystemEnv refusing = SystemEnv::system();
    // Behaves like the system call: the reason goes into errno, from which the text "Permission
    // denied" in the message is made.
    refusing.files.open = [](int, const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(messageOf([&] { f.transfer(pinOf(body), {}, refusing); }), "Cannot open model.bin: Permission denied.");
    EXPECT_TRUE(f.server.requests().empty());
    // The folders are there because they are made before the file is opened; the file itself must
    // not be.
    EXPECT_TRUE(entryExists(f.staging() / "models" / "o" / "n"));
    EXPECT_FALSE(entryExists(f.file()));
}

}  // namespace PinnedDownloadTests
}  // namespace auren
