/*
 * Runs the speaker model set-up inside the test process, with real curl transfers against a
 * loopback server and a load check that accepts everything. Two small files stand for the
 * repository, and their pins are computed from their bodies, so size and hash checks run for real.
 * Each case builds a Hub, changes a route if it needs a failure, calls setUp and then reads the
 * thrown message, the captured output, the recorded requests and the install status. Together the
 * cases cover where the access token comes from, what a missing or refused token leads to, and how
 * a cut transfer is resumed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenCLI/Commands/SpeakerModelSetup.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "SetupProbeFiles.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SpeakerModelDownloadTests {

using namespace testsupport;

// Two files in the pinned repository's layout, the larger one long enough
// for a transfer to be cut in three.
const std::map<std::string, std::string>& repositoryFiles() {
    // Static, so the returned reference stays valid for the whole run. The map sorts by path,
    // which puts plda before segmentation; the pins, and with them the order of the requests,
    // follow that.
    static const std::map<std::string, std::string> files{
        {"plda/plda.npz", std::string(700, 'p')},
        {"segmentation/pytorch_model.bin", std::string(5000, 's') + "weights"},
    };
    return files;
}

// Gives sizes of 700 and 5007 bytes, the latter being 5000 letters plus the 7 of weights. As the
// hashes are taken from the same bodies, a body can be edited without touching the pins.
std::vector<PinnedFile> pins() {
    std::vector<PinnedFile> list;
    for (const auto& [path, body] : repositoryFiles()) {
        list.push_back({path, static_cast<std::int64_t>(body.size()), SHA256::hex(body), ""});
    }
    return list;
}

// The tool's speaker set-up over a loopback hub, the load check accepting
// every install.
struct Hub {
    // The error is the text of what setUp threw, or the words no error if nothing was thrown, so a
    // success can be compared as a string too.
    struct Run {
        std::string error;
        std::string out;
        std::string err;
    };

    Hub() {
        for (const auto& [path, body] : repositoryFiles()) serve(path, {.body = body});
    }

    // Called again for the same path, it replaces the route made by the constructor; this is how a
    // case turns one file into a refusal or a cut transfer.
    void serve(const std::string& path, LoopbackHTTPServer::Route route) {
        server.serve(SetupProbeFiles::speakerPath(path), std::move(route));
    }

    Run setUp(const Environment& environment) {
        // The same environment goes to the download and to the set-up, so both look for the token
        // in the same places. The pins are also given to both: one fetches by them, the other
        // verifies by them.
        const SpeakerModelSetup setup({
            .directory = directory(),
            .pinned = pins(),
            .download =
                SpeakerModelSetup::pinnedDownload(server.base(), CurlFetch{}.fetch(), pins(), environment, testEnv()),
            .loadCheck = [](const fs::path&, std::stop_token) {},
            .engineName = "test-engine",
            .engineVersion = "1.0",
            .environment = environment,
            .env = testEnv(),
        });
        Run run;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // thrownMessage catches the exception, so the two calls that end the capture are reached
        // after a failure as well. Otherwise the output of later tests would be swallowed.
        run.error = thrownMessage([&] { setup.run(false); });
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        return run;
    }

    // Two levels deep on purpose: anything the installer puts beside speakers, such as a lock
    // file, lands in models, where modelsFolder can list it.
    fs::path directory() const { return folder / "models" / "speakers"; }
    ModelInstallStatus status() const { return DiarizationModels::status(directory(), pins(), testsupport::testEnv()); }
    std::vector<std::string> modelsFolder() const {
        std::vector<std::string> names;
        // directory_iterator throws if models does not exist, so this may be called only after a
        // set-up has run.
        for (const auto& entry : fs::directory_iterator(folder / "models")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder folder;
    LoopbackHTTPServer server;
};

TEST(SpeakerModelDownload, FetchesEachPinnedFileAtTheRevisionWithTheUsersToken) {
    const std::string readyLines =
        DiarizationModels::readyMessage("test-engine", "1.0") + "\n" + DiarizationModels::creditsLine() + "\n";
    // One case for each source of the token: the variable, the default file below the home folder,
    // and the file in the folder HF_HOME names.
    const struct {
        std::string what;
        std::string tokenFile;  // below the test's home folder, with the token "hf_fromfile"
        Environment environment;
        std::string token;
    } cases[] = {
        {"HF_TOKEN", "", {{"HF_TOKEN", "hf_variable"}}, "hf_variable"},
        {"the hub client's file", ".cache/huggingface/token", {}, "hf_fromfile"},
        {"HF_HOME's file", "hub/token", {{"HF_HOME", "hub"}}, "hf_fromfile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        Environment environment = c.environment;
        const fs::path home = hub.folder / "home";
        // HOME is set in each case, so a token file in the real home folder cannot decide the
        // result.
        environment["HOME"] = home.string();
        // The table can hold only a relative HF_HOME, as the temporary folder is not known until
        // now. It is made absolute here: hub becomes the hub folder below the test's home.
        if (const auto found = environment.find("HF_HOME"); found != environment.end()) {
            found->second = (home / found->second).string();
        }
        if (!c.tokenFile.empty()) {
            fs::create_directories((home / c.tokenFile).parent_path());
            // The file ends with a line break, as files saved by tools often do. It must be
            // trimmed, since the header checked below has to end with the bare token.
            writeFile(home / c.tokenFile, "hf_fromfile\n");
        }
        const Hub::Run run = hub.setUp(environment);
        ASSERT_EQ(run.error, "no error") << run.err;
        EXPECT_EQ(run.out, readyLines);
        EXPECT_EQ(hub.status(), ModelInstallStatus::verified());
        const auto requests = hub.server.requests();
        // One request per file and no more. An ASSERT, because the loop below indexes into the
        // requests.
        ASSERT_EQ(requests.size(), repositoryFiles().size());
        std::size_t index = 0;
        for (const auto& [path, body] : repositoryFiles()) {
            EXPECT_EQ(requests[index].method, "GET");
            // The revision is part of the path, so the files come from one fixed state of the
            // repository and not from whatever its main branch holds.
            EXPECT_EQ(requests[index].path, "/pyannote/speaker-diarization-community-1/resolve/"
                                            "3533c8cf8e369892e6b79ff1bf80f7b0286a54ee/" + path);
            EXPECT_EQ(requests[index].header("authorization"), "Bearer " + c.token);
            ++index;
        }
        EXPECT_EQ(run.err.find(c.token), std::string::npos) << run.err;
    }
}

// Without a token nothing is asked of the hub; a hub that refuses the
// token is not taken for a network failure. Either way one sentence says
// what to do, the token is never shown and nothing is installed.
TEST(SpeakerModelDownload, WithoutAnAcceptedTokenItSaysHowToGetOneAndInstallsNothing) {
    // The expected request counts tell the cases apart: 0 without a token, and 2 after a refusal,
    // one for the plda file that arrives and one for the weights that are refused. A third would
    // mean that a refusal is retried.
    const struct {
        std::string what;
        Environment environment;
        std::optional<int> status;  // what the hub answers for the segmentation weights
        std::string error;
        std::size_t requests;
    } cases[] = {
        {"no token", {}, std::nullopt,
         "The speaker models need a Hugging Face access token: accept the conditions on <base>/pyannote/"
         "speaker-diarization-community-1 while logged in, then set HF_TOKEN to an access token of that account (or "
         "save one with huggingface-cli login) and run murmel setup --speakers again.",
         0},
        {"a token refused as unknown", {{"HF_TOKEN", "hf_unknown"}}, 401,
         "The model hub refused the speaker models (HTTP 401), so nothing was kept: accept the conditions on "
         "<base>/pyannote/speaker-diarization-community-1 while logged in, then set HF_TOKEN to an access token of "
         "that account (or save one with huggingface-cli login) and run murmel setup --speakers again.",
         2},
        {"the conditions not accepted", {{"HF_TOKEN", "hf_notaccepted"}}, 403,
         "The model hub refused the speaker models (HTTP 403), so nothing was kept: accept the conditions on "
         "<base>/pyannote/speaker-diarization-community-1 while logged in, then set HF_TOKEN to an access token of "
         "that account (or save one with huggingface-cli login) and run murmel setup --speakers again.",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        // Without a status the routes stay as they are; that case has to fail before it reaches
        // them.
        if (c.status) {
            hub.serve("segmentation/pytorch_model.bin", {.body = "Access to this model is restricted.", .status = c.status});
        }
        Environment environment = c.environment;
        environment["HOME"] = (hub.folder / "home").string();
        const Hub::Run run = hub.setUp(environment);
        std::string expected = c.error;
        // The address of the server is known only at run time, so the table holds a placeholder of
        // 6 characters. Every message must contain it, as replace throws if find comes back with
        // npos.
        expected.replace(expected.find("<base>"), 6, hub.server.base());
        EXPECT_EQ(run.error, expected);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(hub.server.requests().size(), c.requests);
        // Only a case that has a token can leak one. The thrown message needs no such search,
        // since it was compared in full above.
        if (const auto token = c.environment.find("HF_TOKEN"); token != c.environment.end()) {
            EXPECT_EQ(run.err.find(token->second), std::string::npos) << run.err;
        }
        EXPECT_EQ(hub.status(), ModelInstallStatus::notInstalled());
        // Not even the lock file stays.
        EXPECT_EQ(hub.modelsFolder(), std::vector<std::string>{});
    }
}

// A transfer cut short is resumed from the bytes that arrived, with a
// ranged request carrying the token too; one that brings nothing new ends
// the download.
TEST(SpeakerModelDownload, ATransferCutShortIsResumedWhereItStopped) {
    const std::string& body = repositoryFiles().at("segmentation/pytorch_model.bin");
    {
        // Each block has its own hub, so the second download cannot resume from files of the first
        // and sees only its own requests.
        Hub hub;
        // The cut applies to each answer anew. The 5007 bytes therefore arrive as 0 to 1999, 2000
        // to 3999 and 4000 to 5006, the last piece being short enough to come through whole.
        hub.serve("segmentation/pytorch_model.bin", {.body = body, .cutAfter = 2000});
        const Hub::Run run = hub.setUp({{"HF_TOKEN", "hf_resume"}});
        ASSERT_EQ(run.error, "no error") << run.err;
        EXPECT_EQ(hub.status(), ModelInstallStatus::verified());
        std::vector<std::optional<std::string>> ranges;
        for (const auto& request : hub.server.requests()) {
            // The plda file is fetched first and in one piece; its request would add an entry
            // without a range to the list.
            if (!request.path.ends_with("segmentation/pytorch_model.bin")) continue;
            ranges.push_back(request.header("range"));
            EXPECT_EQ(request.header("authorization"), "Bearer hf_resume");
        }
        EXPECT_EQ(ranges, (std::vector<std::optional<std::string>>{std::nullopt, "bytes=2000-", "bytes=4000-"}));
    }
    {
        Hub hub;
        // In pieces of 1000 the same file would take six requests. The set-up is expected to give
        // up before that, with the message for a failed download, and to install nothing.
        hub.serve("segmentation/pytorch_model.bin", {.body = body, .cutAfter = 1000});
        const Hub::Run run = hub.setUp({{"HF_TOKEN", "hf_resume"}});
        EXPECT_TRUE(run.error.starts_with("Could not download the speaker models (")) << run.error;
        EXPECT_EQ(hub.status(), ModelInstallStatus::notInstalled());
    }
}

}  // namespace SpeakerModelDownloadTests
}  // namespace auren
