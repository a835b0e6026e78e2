/*
 * Installs a model file into a temporary root and checks the files, notices, progress and failures
 * that result. The fixture holds the expected bytes, a loopback server and the replaceable parts
 * of the installer. An install takes its bytes from the server or from a given file, gathers them
 * in a staging file beside the model, and moves that into place once it has passed its checks.
 * Scripted transports, planted files and failing file steps interrupt this path, and a second run
 * then shows what was kept. The last test judges the hub's answers without an install.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenLlama/Install/TidyHubAnswer.hpp"
#include "Support/TestEnv.hpp"
#include "Support/FileLayerFaults.hpp"
#include "TidyInstallFixture.hpp"

#include "TinyModelVariants.hpp"

namespace auren {
namespace TidyModelInstallTests {

using llamatestsupport::ScriptedTransport;
using llamatestsupport::TidyInstallFixture;
using testsupport::readFile;

// Notices and failures are written out in full and compared whole, so a change of wording in the
// installer has to be made here too. This one is expected whenever the transfer begins at byte 0
// with no attempt to resume.
const std::string downloading = "Downloading the Tidy Up model (Qwen3.5 9B, about 5.7 GB)…";
const std::string resuming = "Resuming the Tidy Up model download (Qwen3.5 9B, about 5.7 GB)…";
// Follows the resuming notice when the server sends the whole file to a request for its remainder.
const std::string restarting = "The download cannot resume here; downloading it from the start.";
const std::string checking = "Checking the file…";
// Goes with a download file that stays, unlike the next message, which goes with one that has been
// deleted.
const std::string stoppedEarly =
    "The Tidy Up model download stopped early. Run murmel setup --tidy-model again to resume it.";
const std::string damaged =
    "The downloaded Tidy Up model is damaged and was deleted. Run murmel setup --tidy-model again.";
const std::string ownFile = "That file is one of the Tidy Up model's own files; give a copy kept elsewhere.";
const std::string otherDigest =
    "That file is not Qwen3.5-9B-Q4_K_M.gguf as published (its SHA-256 differs), so it was not used.";

// An answer that is not the file asked for, with `kept` bytes of the
// download file left for the next run.
std::string hubRefusal(int status, std::int64_t length, std::int64_t kept) {
    // `length` is what the answer announced, not what was written: a ranged request for all but
    // 1,000 bytes reports the size less 1,000.
    const std::string failed = "Could not download the Tidy Up model (Hugging Face did not send the file as asked "
                               "(HTTP " + std::to_string(status) + ", " + std::to_string(length) + " bytes))";
    // With nothing kept there is nothing to resume, so both the sentence and the advice at its end
    // differ. hubRefusal(200, 5, 0) takes this way.
    if (kept == 0) {
        return failed + ", and nothing was kept. Check the network connection, then run murmel setup --tidy-model "
                        "again.";
    }
    return failed + "; what was downloaded so far (" + std::to_string(kept) + " bytes) is kept. Check the network "
                    "connection, then run murmel setup --tidy-model again to resume.";
}

// The hub's refusal of the file itself.
std::string fileRefusal(int status, std::int64_t kept) {
    // Gives no length, since the status alone decides, and offers the way around the hub: a file
    // fetched by hand.
    return "The model hub refused Qwen3.5-9B-Q4_K_M.gguf (HTTP " + std::to_string(status) + ")" +
           (kept == 0 ? std::string(", so nothing was kept. ")
                      : "; what was downloaded of it before (" + std::to_string(kept) + " bytes) is kept. ") +
           "Run murmel setup --tidy-model again later, or download Qwen3.5-9B-Q4_K_M.gguf yourself and install it "
           "with murmel setup --tidy-model --from FILE.";
}

// Runs the action and gives the text of the exception it threw, or an empty string when it
// finished. Comparing the result with "" therefore also checks that an install succeeded.
// Something thrown that is not a std::exception passes through.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    // Any failure of the call reads as absent.
    return ::lstat(path.c_str(), &status) == 0;
}

// The end state shared by the successful installs of the pinned file: the expected bytes in place,
// no staging file, and a matching record. Progress must rise over everything collected in the
// fixture, so a test that starts over from 0 has to clear f.progress first.
void expectInstalled(const TidyInstallFixture& f) {
    EXPECT_EQ(readFile(f.modelFile()), f.body);
    EXPECT_FALSE(entryExists(f.partialFile()));
    EXPECT_FALSE(entryExists(f.copyFile()));
    // Guards the call of back() below. It leaves this function alone; the calling test goes on.
    ASSERT_FALSE(f.progress.empty());
    EXPECT_EQ(f.progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(f.progress.begin(), f.progress.end()));
    EXPECT_EQ(TidyModel::status(f.root(), testsupport::testEnv()), DeepModelStatus::installed) << "recorded as what was installed";
}

TEST(TidyModelInstall, DownloadsFromTheStartOrResumes) {
    struct Case {
        const char* name;
        // No value means that no file is planted, 0 that an empty one is. Both are expected to
        // start from the beginning.
        std::optional<std::size_t> partial;  // bytes of the body already in the download file
        bool ignoreRange;
        std::vector<std::string> notices;
        // One entry for each request in order; no value means a request without a Range header.
        std::vector<std::optional<std::string>> ranges;
    };
    // With 1,000 bytes present the request is "bytes=1000-". A server that ignores it sends the
    // file from byte 0, which cannot be appended, so a second request without a range follows.
    for (const auto& c : std::vector<Case>{
             {"nothing yet", std::nullopt, false, {downloading, checking}, {std::nullopt}},
             {"an empty download file", 0, false, {downloading, checking}, {std::nullopt}},
             {"a partial download", 1000, false, {resuming, checking}, {"bytes=1000-"}},
             {"a server that cannot resume", 1000, true, {resuming, restarting, checking}, {"bytes=1000-", std::nullopt}},
         }) {
        SCOPED_TRACE(c.name);
        TidyInstallFixture f;
        if (c.ignoreRange) f.serve(f.body, {.ignoreRange = true});
        // A true beginning of the body, so that the file completed by resuming has the right
        // digest.
        if (c.partial) f.plant(f.partialFile(), f.body.substr(0, *c.partial));
        f.setUp();
        expectInstalled(f);
        EXPECT_EQ(f.notices, c.notices);
        const auto requests = f.server.requests();
        // The loop below indexes both lists, so they must be of one length.
        ASSERT_EQ(requests.size(), c.ranges.size());
        for (std::size_t index = 0; index < requests.size(); ++index)
            EXPECT_EQ(requests[index].header("range"), c.ranges[index]);
        if (!c.partial) {
            // Where nothing was planted, the install made the folder itself, open to its owner
            // alone. In the other cases it was there already.
            EXPECT_EQ(testsupport::permissionsOf(f.root()) & 0777, 0700u);
        }
        // The transfer fills the first 0.8, the digest the rest.
        EXPECT_NE(std::find(f.progress.begin(), f.progress.end(), 0.8), f.progress.end());
        // A finished install leaves no lock file behind.
        EXPECT_FALSE(entryExists(f.lockFile()));
    }
}

// An answer is judged by its status and headers before its body is written, so bytes from an
// earlier run survive a bad one and can still be resumed.
TEST(TidyModelInstall, UnacceptableAnswersLeaveTheDownloadFileAlone) {
    struct Case {
        const char* name;
        testsupport::LoopbackHTTPServer::Route route;
        std::optional<std::size_t> partial;
        std::string message;
    };
    // Lends the table the body's size; the installs run on a fixture of their own.
    TidyInstallFixture sizes;
    const auto whole = static_cast<std::int64_t>(sizes.body.size());
    // The first answer begins at byte 500 although 1,000 were asked for; appending it would put
    // bytes in the wrong place. The third announces 5 bytes where the whole file is due.
    for (const auto& c : std::vector<Case>{
             {"206 from another offset", {.contentRange = "bytes 500-299999/300000"}, 1000,
              hubRefusal(206, whole - 1000, 1000)},
             {"206 without Content-Range", {.status = 206}, std::nullopt, hubRefusal(206, whole, 0)},
             {"200 of another length", {.body = "short"}, std::nullopt, hubRefusal(200, 5, 0)},
             {"404", {.status = 404}, 1000, fileRefusal(404, 1000)},
         }) {
        SCOPED_TRACE(c.name);
        TidyInstallFixture f;
        // A route with no body of its own serves the whole file, so in those cases the status or
        // the header is what is wrong.
        f.serve(c.route.body.empty() ? f.body : c.route.body, c.route);
        const std::string before = c.partial ? f.body.substr(0, *c.partial) : "";
        // Planted in each case, as an empty file where there is no partial download, so that the
        // comparison after the install has a file to read.
        f.plant(f.partialFile(), before);
        EXPECT_EQ(messageOf([&] { f.setUp(); }), c.message);
        EXPECT_EQ(readFile(f.partialFile()), before);
        EXPECT_FALSE(entryExists(f.modelFile()));
    }
}

TEST(TidyModelInstall, ABodyThatEndsEarlyIsKeptAndResumedNextTime) {
    TidyInstallFixture f;
    const auto size = static_cast<std::int64_t>(f.body.size());
    // Ends 10 bytes short of the length it announced, without a transport error.
    ScriptedTransport cut{size, f.body.substr(0, f.body.size() - 10), {}};
    // The scripted transport takes the place of the network, so the host in the address is not
    // contacted and the server of the fixture sees no request from this run.
    const auto fetch = TidyModelFetch::over("https://hub.invalid/model", size, cut.fetch());
    EXPECT_EQ(messageOf([&] { f.setUp(false, std::nullopt, std::nullopt, fetch); }), stoppedEarly);
    EXPECT_EQ(readFile(f.partialFile()), f.body.substr(0, f.body.size() - 10));
    EXPECT_FALSE(entryExists(f.modelFile()));

    f.notices.clear();
    f.setUp();
    // f.progress still holds the reports of the first run. The check for rising order therefore
    // also shows that the resumed run goes on from where the first stopped instead of reporting
    // from 0 again.
    expectInstalled(f);
    EXPECT_EQ(f.notices, (std::vector<std::string>{resuming, checking}));
    // One request, that of the second run. It asks from size - 10, the first byte the cut transfer
    // did not bring.
    ASSERT_EQ(f.requests(), 1u);
    EXPECT_EQ(f.server.requests()[0].header("range"), "bytes=" + std::to_string(size - 10) + "-");
}

TEST(TidyModelInstall, TheDownloadFileIsJudgedByItsSizeFirst) {
    struct Case {
        const char* name;
        std::string partial;
        std::string message;
        std::size_t requests;
        std::vector<std::string> notices;
    };
    TidyInstallFixture sizes;
    std::string wrong = sizes.body;
    // Flips the lowest bit of one byte: the size stays, the digest changes.
    wrong[100] = static_cast<char>(wrong[100] ^ 1);
    // A file longer than the pin cannot be a beginning of it, so it is downloaded anew. One of
    // exactly the pinned size is not requested again; its digest decides whether it is installed
    // or deleted.
    for (const auto& c : std::vector<Case>{
             {"a byte too long", sizes.body + "x", "", 1, {downloading, checking}},
             {"the pinned size, the right digest", sizes.body, "", 0, {checking}},
             {"the pinned size, a wrong digest", wrong, damaged, 0, {checking}},
         }) {
        SCOPED_TRACE(c.name);
        TidyInstallFixture f;
        f.plant(f.partialFile(), c.partial);
        EXPECT_EQ(messageOf([&] { f.setUp(); }), c.message);
        EXPECT_EQ(f.requests(), c.requests);
        EXPECT_EQ(f.notices, c.notices);
        // After a damaged download the run that follows must find no trace of it: no range in its
        // request and no resuming notice.
        if (!c.message.empty()) {
            EXPECT_FALSE(entryExists(f.partialFile())) << "the damaged download is deleted";
            EXPECT_FALSE(entryExists(f.modelFile()));
            f.notices.clear();
            // The second run reports from 0 again, and expectInstalled wants the reports in rising
            // order.
            f.progress.clear();
            f.setUp();
            EXPECT_EQ(f.notices, (std::vector<std::string>{downloading, checking})) << "the next run starts from 0";
            ASSERT_EQ(f.requests(), 1u);
            EXPECT_EQ(f.server.requests()[0].header("range"), std::nullopt);
        }
        expectInstalled(f);
    }
}

TEST(TidyModelInstall, AnInstalledModelIsLeftAloneUnlessForced) {
    TidyInstallFixture f;
    // The pinned file, installed before records were kept: read once,
    // then recorded.
    f.plant(f.modelFile(), f.body);
    f.setUp();
    EXPECT_EQ(f.notices, std::vector<std::string>{"The Tidy Up model is already installed."});
    // A single report of 1.0: nothing was transferred or copied on the way.
    EXPECT_EQ(f.progress, std::vector<double>{1.0});
    EXPECT_FALSE(entryExists(f.lockFile())) << "no lock is created";
    EXPECT_EQ(TidyModel::status(f.root(), testsupport::testEnv()), DeepModelStatus::installed);
    // Other bytes of the pin's size are not taken for it.
    f.plant(f.modelFile(), TidyInstallFixture::bodyOf(f.body.size(), 98));
    // Without its record the file has to be judged by its bytes, and a matching size is not
    // enough.
    std::filesystem::remove(TidyModel::recordFile(f.root()));
    EXPECT_FALSE(TidyModelInstall::isInstalled(f.root()));
    f.plant(f.modelFile(), f.body);
    f.setUp();
    ASSERT_TRUE(TidyModelRecord::read(f.root()));
    // The record was removed above, so this one was written by the last setUp, which found the
    // right bytes back in place.
    EXPECT_EQ(TidyModelRecord::read(f.root())->sha256, f.pin().sha256);
    EXPECT_EQ(f.requests(), 0u);

    // Forced: the download file starts afresh and the model is replaced.
    f.plant(f.partialFile(), "stale bytes");
    f.notices.clear();
    f.progress.clear();
    // Being forced also gives up the partial download: a few stale bytes are there, yet neither
    // the notice nor the request speaks of resuming.
    f.setUp(true);
    EXPECT_EQ(f.notices, (std::vector<std::string>{downloading, checking}));
    EXPECT_EQ(f.server.requests().at(0).header("range"), std::nullopt);
    expectInstalled(f);
}

// A forced install from a file over an installed model, with the file
// layer's steps numbered in `failing` failing; the steps reached, the
// failure and the model file's bytes afterwards.
struct TidyReplaceRun {
    std::vector<std::string> steps;
    std::string failure;
    std::string model;
    // The bytes before and the bytes to be installed are returned as well, since the fixture that
    // holds them ends with the run.
    std::string old;
    std::string body;
};

// Builds a new fixture for each call, so runs with different failing steps start from the same
// state and number their steps alike.
TidyReplaceRun tidyReplaceWithFailing(const std::set<int>& failing) {
    TidyInstallFixture f;
    TidyReplaceRun run;
    // As long as the pinned body but with other bytes, so the two cannot be confused when the
    // model file is read back.
    run.old = TidyInstallFixture::bodyOf(f.body.size(), 99);
    run.body = f.body;
    f.plant(f.modelFile(), run.old);
    f.plant(f.folder / "good.gguf", f.body);
    run.steps = testsupport::withFailingSteps(failing, [&](const SystemEnv& env) {
        f.env = env;
        // The failure is caught here and not left to travel through withFailingSteps, which still
        // has to give back the steps that were reached.
        run.failure = messageOf([&] { f.setUp(true, f.folder / "good.gguf"); });
        f.env = SystemEnv::host();
    });
    run.model = readFile(f.modelFile());
    return run;
}

TEST(TidyModelInstall, TheModelIsNeverMissingWhileItIsReplaced) {
    struct Case {
        const char* name;
        // Names a step by what it does and which time it happens, counted from 0: {model, 0} is
        // the first rename of that name and {model, 1} the second.
        std::vector<testsupport::FailingStep> failing;
        bool replaced;
    };
    const std::string model = "rename Qwen3.5-9B-Q4_K_M.gguf";
    // The two failing renames must leave the old model whole. In the last case the new model is
    // already in place when the old copy's deletion fails, so the exchange stands.
    for (const auto& c : std::vector<Case>{
             {"nothing fails", {}, true},
             {"the move fails", {{model, 0}}, false},
             {"the exchange with the installed model fails", {{model, 1}}, false},
             {"the old copy cannot be deleted", {{"unlink Qwen3.5-9B-Q4_K_M.gguf.copy", 1}}, true},
         }) {
        SCOPED_TRACE(c.name);
        // Finds the step numbers that the names in the case stand for by running the install and
        // reading the steps it reached.
        const auto failing = testsupport::failingInTurn(
            c.failing, [](const std::set<int>& steps) { return tidyReplaceWithFailing(steps).steps; });
        ASSERT_TRUE(failing);
        const auto run = tidyReplaceWithFailing(*failing);
        EXPECT_EQ(run.model, c.replaced ? run.body : run.old) << run.failure;
        if (!c.replaced) {
            // An install that left the old model in place must say so; a silent return would look
            // like success.
            EXPECT_FALSE(run.failure.empty());
        }
    }
}

TEST(TidyModelInstall, CopiesRefuseTheModelsOwnFiles) {
    struct Case {
        const char* name;
        // A function and not a path, because the path lies in the folder of a fixture that is made
        // inside the loop.
        std::function<std::filesystem::path(const TidyInstallFixture&)> source;
    };
    for (const auto& c : std::vector<Case>{
             {"the model file", [](const TidyInstallFixture& f) { return f.modelFile(); }},
             {"a link to the model file",
              [](const TidyInstallFixture& f) {
                  // Made when the source is asked for, after the model file has been planted, so
                  // the link has a target.
                  std::filesystem::create_symlink(f.modelFile(), f.folder / "link.gguf");
                  return f.folder / "link.gguf";
              }},
             {"the model file by a path with dots",
              [](const TidyInstallFixture& f) { return f.root() / ".." / "tidy" / "Qwen3.5-9B-Q4_K_M.gguf"; }},
             {"the download file", [](const TidyInstallFixture& f) { return f.partialFile(); }},
         }) {
        SCOPED_TRACE(c.name);
        TidyInstallFixture f;
        f.plant(f.modelFile(), f.body);
        // Both files hold the right bytes, so neither size nor digest gives a reason to refuse
        // them. What is refused is the place they lie in, also when the path reaches it through a
        // link or by "..".
        f.plant(f.partialFile(), f.body);
        const auto source = c.source(f);
        // Forced, because an unforced run would find the pinned model installed and stop before
        // looking at the source.
        EXPECT_EQ(messageOf([&] { f.setUp(true, source); }), ownFile);
        EXPECT_FALSE(entryExists(f.copyFile()));
        EXPECT_EQ(readFile(f.modelFile()), f.body);
    }
}

TEST(TidyModelInstall, CopiesAreCheckedBeforeTheyReplaceTheModel) {
    TidyInstallFixture f;
    const std::string old = TidyInstallFixture::bodyOf(f.body.size(), 99);
    f.plant(f.modelFile(), old);
    std::string wrong = f.body;
    // Same size, other digest, while short.gguf below misses its first byte; the two files meet
    // different checks and get different messages.
    wrong[5] = static_cast<char>(wrong[5] ^ 1);
    f.plant(f.folder / "wrong.gguf", wrong);
    f.plant(f.folder / "short.gguf", f.body.substr(1));
    f.plant(f.folder / "good.gguf", f.body);

    EXPECT_EQ(messageOf([&] { f.setUp(true, f.folder / "short.gguf"); }),
              "That file is not Qwen3.5-9B-Q4_K_M.gguf as published (its size differs).");
    EXPECT_EQ(messageOf([&] { f.setUp(true, f.folder / "wrong.gguf"); }), otherDigest);
    EXPECT_FALSE(entryExists(f.copyFile()));
    EXPECT_EQ(readFile(f.modelFile()), old) << "the installed model is untouched";

    // While the copy is hashed the installed model is still the old one.
    f.progress.clear();
    std::vector<bool> oldWhileHashing;
    // Called directly and not through the fixture, so that the progress callback can read the
    // model file in the middle of the install.
    TidyModelInstall::setUp(
        true, f.folder / "good.gguf", f.root(), f.pin(), f.fetch(), nullptr,
        [&](double fraction) {
            f.progress.push_back(fraction);
            // Looks at the model file from the halfway mark on. The first look must find the old
            // bytes and the last one, at the final report, the new ones.
            if (fraction > 0.5) oldWhileHashing.push_back(readFile(f.modelFile()) == old);
        },
        f.seams());
    // The digest's reports, then the last one once the copy is in place.
    ASSERT_GE(oldWhileHashing.size(), 2u);
    EXPECT_TRUE(oldWhileHashing.front());
    EXPECT_FALSE(oldWhileHashing.back());
    expectInstalled(f);
    EXPECT_EQ(readFile(f.folder / "good.gguf"), f.body) << "the source stays";
    EXPECT_EQ(f.requests(), 0u);
}

// A file of the user's is read once for its digest before anything is
// written, and a refusal leaves no folder, lock or copy behind.
TEST(TidyModelInstall, AFileIsJudgedBeforeAnythingIsMadeOrWritten) {
    struct Case {
        const char* name;
        // Either the right body or one with a single flipped bit; both have the pinned size, so
        // size does not decide here.
        std::string bytes;                     // the file's
        std::optional<std::int64_t> freeBytes;  // the room the install is told
        // Computed for each case because the message about room names the root, which differs from
        // fixture to fixture.
        std::function<std::string(const TidyInstallFixture&)> failure;
        std::vector<std::string> notices;
    };
    TidyInstallFixture shape;
    std::string wrong = shape.body;
    wrong[5] = static_cast<char>(wrong[5] ^ 1);
    // Too little room is found before the digest is read, so that case has no notice at all. It is
    // one byte short, which is why both figures in its message are rounded to 0.3 MB.
    for (const Case& c : std::vector<Case>{
             {"another digest", wrong, std::nullopt, [](const TidyInstallFixture&) { return otherDigest; },
              {"Checking mine.gguf…"}},
             {"too little room", shape.body, static_cast<std::int64_t>(shape.body.size()) - 1,
              [](const TidyInstallFixture& f) {
                  return "There is not enough free space for the Tidy Up model: it needs 0.3 MB in " +
                         f.root().string() + ", and 0.3 MB are free.";
              },
              {}},
         }) {
        SCOPED_TRACE(c.name);
        TidyInstallFixture f;
        // Gives the install the body that the table was built from, so that the planted bytes and
        // the expected ones are of one origin.
        f.body = shape.body;
        f.freeBytes = c.freeBytes;
        f.plant(f.folder / "mine.gguf", c.bytes);
        const std::string failure = messageOf([&] { f.setUp(false, f.folder / "mine.gguf"); });
        EXPECT_EQ(failure, c.failure(f));
        EXPECT_EQ(f.notices, c.notices);
        // The root itself is missing, which rules out a lock, a staging file and a record in one
        // look.
        EXPECT_FALSE(entryExists(f.root())) << "nothing is made";
        EXPECT_EQ(f.requests(), 0u);
    }
    // Room for exactly the file: installed, the digest read before the copy.
    TidyInstallFixture f;
    // The other side of the boundary: one byte less was refused above, exactly the file's size is
    // enough.
    f.freeBytes = static_cast<std::int64_t>(f.body.size());
    f.plant(f.folder / "mine.gguf", f.body);
    f.setUp(false, f.folder / "mine.gguf");
    EXPECT_EQ(f.notices, (std::vector<std::string>{"Checking mine.gguf…", "Copying mine.gguf…"}));
    expectInstalled(f);
}

TEST(TidyModelInstall, TheLiveFreeSpaceIsThatOfTheNearestFolderThatExists) {
    TidyInstallFixture f;
    // Neither "not" nor the folder in it exists, as on a first install. The question must be
    // answered by the parent that does exist, since the room is checked before the root is made.
    const auto free = TidyModelInstall::Seams::live(testsupport::testEnv()).freeBytes(f.folder / "not" / "yet");
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
}

TEST(TidyModelInstall, WithoutAPinnedDigestOnlyALoadedCopyIsInstalled) {
    TidyInstallFixture f;
    const TidyModelPin noDigest{static_cast<std::int64_t>(f.body.size()), ""};
    EXPECT_EQ(messageOf([&] { f.setUp(false, std::nullopt, noDigest); }),
              "This build of Murmel has no SHA-256 for the Tidy Up model; download the file yourself and install it "
              "with murmel setup --tidy-model --from FILE.");
    // The refusal comes before the network is used, so no large file is fetched that could not be
    // checked.
    EXPECT_EQ(f.requests(), 0u);
    EXPECT_FALSE(entryExists(f.root())) << "refused before anything is made";

    f.plant(f.folder / "mine.gguf", f.body);
    // What the fixture's load check reports in place of a real load; the text comes back inside
    // the brackets of the message.
    f.loadFailure = "not a model";
    EXPECT_EQ(messageOf([&] { f.setUp(false, f.folder / "mine.gguf", noDigest); }),
              "That file is not Qwen3.5-9B-Q4_K_M.gguf as published (llama.cpp cannot load it: not a model), so it "
              "was not used.");
    EXPECT_FALSE(entryExists(f.copyFile()));
    EXPECT_FALSE(entryExists(f.modelFile()));

    f.loadFailure.reset();
    // The refused attempt above also went through the load check; its entry is dropped so that the
    // next comparison counts one install.
    f.loaded.clear();
    f.setUp(false, f.folder / "mine.gguf", noDigest);
    // The check opens the staging copy, the very file that is then moved, and not the user's file,
    // which could change in between.
    EXPECT_EQ(f.loaded, std::vector<std::filesystem::path>{f.copyFile()}) << "loaded once, before it is moved";
    expectInstalled(f);
}

TEST(TidyModelInstall, TheLiveLoadCheckTellsAModelFromNoise) {
    TidyInstallFixture f;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(f.folder / "tiny.gguf");
    const std::string model = readFile(f.folder / "tiny.gguf");
    // As long as the model, so the size matches the pin and loading is what tells the two apart.
    f.plant(f.folder / "noise.gguf", std::string(model.size(), 'n'));
    const TidyModelPin noDigest{static_cast<std::int64_t>(model.size()), ""};
    // Uses the live seams, so llama.cpp itself does the loading here, where the test before had
    // the fixture answer.
    const auto install = [&](const char* name) {
        TidyModelInstall::setUp(false, f.folder / name, f.root(), noDigest, f.fetch(), nullptr, nullptr,
                                TidyModelInstall::Seams::live(testsupport::testEnv()));
    };
    // Looks for the fixed part of the message; the reason after it is left open.
    EXPECT_NE(messageOf([&] { install("noise.gguf"); }).find("llama.cpp cannot load it"), std::string::npos);
    EXPECT_FALSE(entryExists(f.modelFile()));
    install("tiny.gguf");
    EXPECT_EQ(readFile(f.modelFile()), model);
}

// A file that is not the pinned one is refused with what its header shows
// unless it is a whole chat model in GGUF form that llama.cpp loads, and
// nothing is made.
TEST(TidyModelInstall, AModelFileOfAnotherSizeIsRefusedWithWhatItsHeaderShows) {
    TidyInstallFixture f;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(f.folder / "tiny.gguf");
    const std::string model = readFile(f.folder / "tiny.gguf");
    // Given a chat template as well as the unknown architecture, so that a missing template cannot
    // be the reason for the refusal.
    llamatestsupport::rewriteTexts(f.folder / "tiny.gguf", f.folder / "odd.gguf",
                                   {{"general.architecture", "nosuch"},
                                    {"tokenizer.chat_template", llamatestsupport::chatMLTemplate}});
    // Cut from the end: the header is whole and still describes the full length, which is how the
    // message can name both sizes.
    f.plant(f.folder / "cut.gguf", model.substr(0, model.size() - 1000));
    f.plant(f.folder / "noise.gguf", std::string(model.size(), 'n'));
    struct Case {
        const char* file;
        std::string failure;
    };
    // Each file fails on a different point. The noise has no header to tell anything from, so it
    // gets the general message about its size.
    for (const Case& c : std::vector<Case>{
             {"odd.gguf",
              "odd.gguf is a model of the nosuch architecture, which this build of llama.cpp cannot load, so it was "
              "not used."},
             {"cut.gguf",
              "cut.gguf is cut short: it holds " + std::to_string(model.size() - 1000) + " of the " +
                  std::to_string(model.size()) + " bytes its GGUF header describes, so it was not used."},
             {"tiny.gguf",
              "tiny.gguf has no chat template, so Tidy Up could not put its questions to it; it was not used."},
             {"noise.gguf", "That file is not Qwen3.5-9B-Q4_K_M.gguf as published (its size differs)."},
         }) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(messageOf([&] { f.setUp(false, f.folder / c.file); }), c.failure);
        EXPECT_FALSE(entryExists(f.root())) << "nothing is made";
        EXPECT_TRUE(f.notices.empty()) << "judged before its digest is read";
    }
}

// Any chat model in GGUF form installs in the pinned model's place under its
// own file name (the pinned file installed before goes), named by its
// metadata (else by its file name), recorded with its file name, the digest
// read before the copy and its speed when it was timed.
TEST(TidyModelInstall, AnyChatModelInGGUFFormIsInstalledUnderItsOwnName) {
    llamatestsupport::quietLlama();
    struct Case {
        const char* file;
        std::string nameKey;  // its "general.name"; empty: none
        std::string name;
        // The speed the fixture reports for the timing. Without a speed and without a timing
        // failure, no timing notice is expected.
        std::optional<LocalModelSpeed> speed;
        // A timing that fails does not stop the install: the model is put in place and its record
        // has no speed.
        std::optional<std::string> timingFailure;
        std::vector<std::string> notices;
    };
    // The second file carries no name in its metadata, so it is called "unnamed" after its file
    // name without the extension.
    for (const Case& c : std::vector<Case>{
             {"chat.gguf", "Tiny Chat 1B", "Tiny Chat 1B", LocalModelSpeed{400, 20}, std::nullopt,
              {"Checking chat.gguf…", "Copying chat.gguf…", "Timing Tiny Chat 1B on this computer…"}},
             {"unnamed.gguf", "", "unnamed", std::nullopt, std::nullopt,
              {"Checking unnamed.gguf…", "Copying unnamed.gguf…"}},
             {"slow.gguf", "Slow", "Slow", std::nullopt, std::string("cannot time it"),
              {"Checking slow.gguf…", "Copying slow.gguf…", "Timing Slow on this computer…"}},
         }) {
        SCOPED_TRACE(c.file);
        TidyInstallFixture f;
        f.speed = c.speed;
        f.timingFailure = c.timingFailure;
        testsupport::TinyLlamaModel::write(f.folder / "tiny.gguf");
        llamatestsupport::rewriteTexts(f.folder / "tiny.gguf", f.folder / c.file,
                                       {{"general.name", c.nameKey},
                                        {"tokenizer.chat_template", llamatestsupport::chatMLTemplate}});
        // Read after the rewrite, as size and digest in the record must be those of this file and
        // not of the tiny model it was made from.
        const std::string bytes = readFile(f.folder / c.file);
        f.plant(f.modelFile(), f.body);  // the pinned model, installed before
        f.setUp(true, f.folder / c.file);
        EXPECT_EQ(f.notices, c.notices);
        const std::filesystem::path installed = f.root() / c.file;
        EXPECT_EQ(readFile(installed), bytes);
        // The installed file is no longer at the pinned name, so code that looks for the model has
        // to ask here instead of building the path itself.
        EXPECT_EQ(TidyModel::installedFile(f.root()), installed);
        EXPECT_FALSE(entryExists(f.modelFile())) << "the model installed before is gone";
        EXPECT_FALSE(entryExists(f.copyFile()));
        EXPECT_EQ(f.requests(), 0u);
        const auto record = TidyModelRecord::read(f.root());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->name, c.name);
        EXPECT_EQ(record->fileName, c.file);
        EXPECT_EQ(record->size, static_cast<std::int64_t>(bytes.size()));
        // Computed in the test from the bytes, since there is no pinned digest for such a file.
        EXPECT_EQ(record->sha256, TidyInstallFixture::sha256Of(bytes));
        EXPECT_EQ(record->speed, c.speed);
        if (c.speed || c.timingFailure) {
            // Timing runs on the staging copy, so a new model is measured while the one before is
            // still in place.
            EXPECT_EQ(f.timed, std::vector<std::filesystem::path>{f.copyFile()}) << "timed before it is moved";
        }
        EXPECT_TRUE(TidyModelInstall::isInstalled(f.root()));
        EXPECT_EQ(TidyModel::status(f.root(), testsupport::testEnv()), DeepModelStatus::installed);

        // Installed: a second install leaves it alone.
        f.notices.clear();
        f.setUp(false, f.folder / c.file);
        EXPECT_EQ(f.notices, std::vector<std::string>{"The Tidy Up model is already installed."});
        // Touched since, the same bytes: recorded again as it is now, not
        // installed again.
        const struct timespec times[2] = {{1000, 0}, {1000, 0}};
        // Sets the access and modification time to 1,000 seconds after the epoch, which no longer
        // agrees with the record although the bytes are unchanged.
        ASSERT_EQ(::utimensat(AT_FDCWD, installed.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        f.notices.clear();
        f.setUp(false, f.folder / c.file);
        EXPECT_EQ(f.notices, std::vector<std::string>{"The Tidy Up model is already installed."});
        ASSERT_TRUE(TidyModelRecord::read(f.root()));
        // 1,000 seconds are 1,000,000,000,000 nanoseconds: the record now holds the time just set,
        // while the digest in the next line stays the same.
        EXPECT_EQ(TidyModelRecord::read(f.root())->modifiedNanoseconds, 1'000'000'000'000);
        EXPECT_EQ(TidyModelRecord::read(f.root())->sha256, TidyInstallFixture::sha256Of(bytes));
    }
}

// The live timing reads its clock through the environment the install is
// given: a clock that moves one second a reading times every run at one
// second.
TEST(TidyModelInstall, TheLiveTimingReadsTheEnvironmentsClock) {
    TidyInstallFixture f;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(f.folder / "tiny.gguf");
    SystemEnv env;
    int readings = 0;
    // Gives 1, 2, 3 seconds and so on, whatever time really passes, so the measured speed does not
    // depend on the computer.
    env.bootNow = [&readings] { return BootClock::time_point(std::chrono::seconds(++readings)); };
    // The seams are built with another environment; the one passed to measure is the one whose
    // clock must be read.
    const auto speed = TidyModelInstall::Seams::live(testsupport::testEnv()).measure(f.folder / "tiny.gguf", env);
    // Three readings bound two runs: from 1 to 2 for the prompt and from 2 to 3 for the answer.
    EXPECT_EQ(readings, 3);
    ASSERT_TRUE(speed);
    EXPECT_EQ(*speed, (LocalModelSpeed{256, 32})) << "256 prompt tokens, then 32 answer tokens, a second each";
    EXPECT_THROW(TidyModelInstall::Seams::live(testsupport::testEnv()).measure(f.folder / "missing.gguf", env), std::exception);
}

TEST(TidyModelInstall, AStopEndsTheTransferBetweenBlocksAndKeepsWhatWasWritten) {
    TidyInstallFixture f;
    // Three whole blocks and 5 bytes, long enough for a stop after the first block to leave work
    // undone. The fixture's own body is not used here, so the pin is made from this one.
    const std::string body = TidyInstallFixture::bodyOf(3 * TidyModelFetch::blockSize + 5, 3);
    const auto size = static_cast<std::int64_t>(body.size());
    ScriptedTransport transport{size, body, {}};
    const auto fetch = TidyModelFetch::over("https://hub.invalid/model", size, transport.fetch());
    std::stop_source stop;
    const TidyModelPin pin{size, TidyInstallFixture::sha256Of(body)};
    // The stop is requested from the first progress report, which comes once a block has been
    // written.
    EXPECT_THROW(TidyModelInstall::setUp(
                     false, std::nullopt, f.root(), pin, fetch, nullptr,
                     [&](double) { stop.request_stop(); }, f.seams(), stop.get_token()),
                 CancellationError);
    // Exactly one block: the stop is noticed before the second is written, and the first is
    // neither lost nor cut.
    EXPECT_EQ(readFile(f.partialFile()), body.substr(0, TidyModelFetch::blockSize));

    // The next run asks only for the rest.
    TidyModelInstall::setUp(false, std::nullopt, f.root(), pin, fetch, nullptr, nullptr, f.seams());
    EXPECT_EQ(readFile(f.modelFile()), body);
    ASSERT_EQ(transport.requests.size(), 2u);
    // The rest begins right after the first block, so the bytes on disk are not asked for a second
    // time.
    EXPECT_EQ(transport.requests[1].offset, static_cast<std::int64_t>(TidyModelFetch::blockSize));
}

// An install that fails the file layer's steps numbered in `failing`: the
// steps it reached and its failure.
struct TidyFailingRun {
    std::vector<std::string> steps;
    std::string failure;
};

// Takes the fixture by reference, so the caller can look at its files afterwards and run it again.
// Without a source the install is a download.
TidyFailingRun tidyInstallWithFailing(TidyInstallFixture& f, const std::optional<std::filesystem::path>& source,
                                      const std::set<int>& failing) {
    TidyFailingRun run;
    run.steps = testsupport::withFailingSteps(failing, [&](const SystemEnv& env) {
        f.env = env;
        run.failure = messageOf([&] { f.setUp(false, source); });
        // Back to the real file layer before the caller goes on: the next setUp on this fixture
        // must run without the faults.
        f.env = SystemEnv::host();
    });
    return run;
}

TEST(TidyModelInstall, AStagingFileThatCannotBeSavedIsNotInstalledAndTheNextRunCompletes) {
    struct Case {
        const char* name;
        bool copy;
        std::string file;
    };
    for (const auto& c : std::vector<Case>{
             {"a download", false, "Qwen3.5-9B-Q4_K_M.gguf.download"},
             {"a copy", true, "Qwen3.5-9B-Q4_K_M.gguf.copy"},
         }) {
        SCOPED_TRACE(c.name);
        // Plants the source a copy needs, and gives no path for a download. It has to be called
        // for each fixture, since the file lies in that fixture's folder.
        const auto prepared = [&](TidyInstallFixture& f) -> std::optional<std::filesystem::path> {
            if (!c.copy) return std::nullopt;
            f.plant(f.folder / "good.gguf", f.body);
            return f.folder / "good.gguf";
        };
        // The search for the step's number runs on fixtures of its own, so the one tested below
        // has not been touched by an earlier attempt.
        const auto failing = testsupport::failingInTurn({{"fsync " + c.file, 0}}, [&](const std::set<int>& steps) {
            TidyInstallFixture f;
            return tidyInstallWithFailing(f, prepared(f), steps).steps;
        });
        ASSERT_TRUE(failing) << "the staging file is flushed through the file layer";

        TidyInstallFixture f;
        const auto source = prepared(f);
        // The flush comes before the move into place, so a file whose bytes may not have reached
        // the disk does not become the model. The failure names the staging file and the system's
        // reason.
        EXPECT_EQ(tidyInstallWithFailing(f, source, *failing).failure, "Cannot save " + c.file + ": Input/output error.");
        EXPECT_FALSE(entryExists(f.modelFile()));
        f.notices.clear();
        // The failed run has already reported progress, and the run that follows reports from the
        // start.
        f.progress.clear();
        f.setUp(false, source);
        expectInstalled(f);
    }
}

TEST(TidyModelInstall, RemovalDeletesEveryFileAndTheLock) {
    TidyInstallFixture f;
    // Removal with no root must neither throw nor make the folder, for instance to put its lock
    // there.
    TidyModelInstall::remove(f.root(), f.seams());
    EXPECT_FALSE(entryExists(f.root())) << "a missing root stays missing";

    for (const auto& file : {f.modelFile(), f.partialFile(), f.copyFile()}) f.plant(file, "bytes");
    TidyModelInstall::remove(f.root(), f.seams());
    for (const auto& file : {f.modelFile(), f.partialFile(), f.copyFile()}) EXPECT_FALSE(entryExists(file));
    EXPECT_FALSE(entryExists(f.lockFile()));
    // Once more with the files already gone: removal can be repeated without an error.
    TidyModelInstall::remove(f.root(), f.seams());
}

// Judges an answer from its status, length and Content-Range against the offset asked for and a
// whole size of 1,000. To be accepted, the bytes on disk and those announced must add up to the
// whole: 400 + 600 passes, 400 + 599 does not.
TEST(TidyHubAnswer, JudgesStatusRangeAndLength) {
    using Kind = TidyHubAnswer::Kind;
    struct Case {
        const char* name;
        std::int64_t offset;
        // Status, announced length and Content-Range in this order. A length of -1 means that it
        // is not known, and a status of 0 that no HTTP answer came.
        HubResponse response;
        Kind kind;
    };
    // A 200 with all 1,000 bytes to a request from 400 is not an error but a server that cannot
    // resume, which leads to a new start. A 200 with just the 600 missing bytes is taken as the
    // remainder, while a 206 must also name the right first byte.
    for (const auto& c : std::vector<Case>{
             {"200 whole from 0", 0, {200, 1000, std::nullopt}, Kind::accept},
             {"200 of unknown length", 0, {200, -1, std::nullopt}, Kind::refuse},
             {"200 whole to a ranged request", 400, {200, 1000, std::nullopt}, Kind::cannotResume},
             {"200 of the remainder to a ranged request", 400, {200, 600, std::nullopt}, Kind::accept},
             {"206 from the offset", 400, {206, 600, "bytes 400-999/1000"}, Kind::accept},
             {"206 from another offset", 400, {206, 600, "bytes 4000-999/1000"}, Kind::refuse},
             {"206 without Content-Range", 400, {206, 600, std::nullopt}, Kind::refuse},
             {"206 of another length", 400, {206, 599, "bytes 400-998/1000"}, Kind::refuse},
             {"416", 400, {416, 0, "bytes */1000"}, Kind::refuse},
             {"no HTTP answer", 0, {0, -1, std::nullopt}, Kind::refuse},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TidyHubAnswer::judge(c.offset, 1000, c.response), c.kind);
    }
}

}  // namespace TidyModelInstallTests
}  // namespace auren
