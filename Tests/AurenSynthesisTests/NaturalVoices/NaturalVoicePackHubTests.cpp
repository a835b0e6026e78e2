/*
 * Runs the set-up of the English natural voice pack end to end against a hub on the loopback
 * address, then checks the files on disk and the requests the hub saw. A test builds a TinyHub,
 * may change what it serves, and only then runs the set-up through a HubSetUp, which keeps a
 * reference to that hub. To show what one step fetched, a test remembers the length of the hub's
 * request log and reads only what came after. Thrown messages, notices, progress and the marker
 * file are the other evidence.
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenPocket/Engine/PocketGgmlEngine.hpp"
#include "AurenPocket/Engine/SeededGenerator.hpp"
#include "AurenPocketTests/Engine/TinyPocketModel.hpp"
#include "AurenPocketTests/Engine/TinyTokenizer.hpp"
#include "AurenStorage/Models/CurlFetch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackHub.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesisTests/NaturalVoices/TinyPackHub.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoicePackHubTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;
using Route = testsupport::LoopbackHTTPServer::Route;

constexpr NaturalVoicePack english = NaturalVoicePack::english;
using TinyPackHub::albaPath;
using TinyPackHub::language;
using TinyPackHub::TinyHub;
using TinyPackHub::tokenizerPath;
using TinyPackHub::unofferedPath;
using TinyPackHub::weightsPath;

// One set-up of the English pack from the tiny hub, through the real fetch
// and the real engine.
struct HubSetUp {
    // hubEnv reaches the pack hub alone, while run and status use the member env. A test can
    // therefore break a file operation inside the download without touching the rest of the
    // set-up.
    explicit HubSetUp(TinyHub& hub, const SystemEnv& hubEnv = SystemEnv{})
        : hub(hub), packs(NaturalVoicePackHub::Settings{hub.server.base(), CurlFetch{}.fetch(), TinyHub::loader()}, hubEnv) {
        // A folder below the temporary one rather than the temporary folder itself, so that a test
        // can also see what a failed set-up leaves beside the models folder.
        request.root = root.path() / "models";
        request.pack = english;
        request.operations = packs.operations();
        // Both callbacks hold this, so a HubSetUp must stay where it was built: in a copy they
        // would still write to the first object's vectors.
        request.notice = [this](const std::string& line) { notices.push_back(line); };
        request.progress = [this](double fraction) { progress.push_back(fraction); };
    }

    // May be called again on the same object, as the resume and repair tests do. Notices and
    // progress pile up over the runs, so a test that checks the notices of a second run clears
    // them first.
    void run() { NaturalVoiceModels::setUp(request, env); }
    std::string attempt() {
        return thrownMessage([this] { run(); });
    }

    fs::path folder() const { return NaturalVoiceModels::directory(request.root, english); }
    fs::path staging() const { return NaturalVoiceModels::stagingDirectory(request.root, english); }
    fs::path file(const std::string& path) const {
        return folder() / NaturalVoicePackFiles::repositoryPath / path;
    }
    // Needs a finished set-up, since it reads the marker and takes its file map without asking
    // whether there is one. The keys leave out the language folder: v2.1/english/tokenizer.model
    // is found under tokenizer.model.
    std::map<std::string, std::int64_t> markedFiles() const {
        return *NaturalVoiceModels::Marker::decode(testsupport::readFile(folder() / "installed.json")).files;
    }
    DeepModelStatus status() const { return NaturalVoiceModels::status(request.root, english, env); }
    // Asks the hub afresh each time, which adds listing requests to its log. TinyHub::fileRequests
    // leaves those out, so they do not disturb the checks on fetched files.
    std::vector<NaturalVoicePackFiles::Expected> listing() const { return packs.listing(english, {}); }

    TinyHub& hub;
    testsupport::TemporaryFolder root;
    SystemEnv env;
    NaturalVoicePackHub packs;
    NaturalVoiceModels::SetUpRequest request;
    std::vector<std::string> notices;
    std::vector<double> progress;
};

const std::string downloadFailed = "Could not download the natural voices: ";
// The advice when a partly filled staging folder stays behind. The leading space joins it to the
// sentence before.
const std::string downloadAdvice = " Check the network connection, then try again; the download resumes where it stopped.";
// The advice when nothing was kept to go on from.
const std::string retryAdvice = " Check the network connection, then try again.";

TEST(NaturalVoicePackHub, SetUpFromNothingInstallsTheListedPackAndLoadsIt) {
    TinyHub hub;
    HubSetUp setUp(hub);
    setUp.run();

    EXPECT_EQ(setUp.notices, (std::vector<std::string>{"Downloading natural voices (English, about 530 MB)…",
                                                       std::string(NaturalVoiceModels::preparingLine)}));
    // Equal neighbours pass, a step back does not. The last value must be exactly 1.0, so a sum
    // that stopped just short of it through rounding would fail.
    EXPECT_TRUE(std::is_sorted(setUp.progress.begin(), setUp.progress.end()));
    EXPECT_EQ(setUp.progress.back(), 1.0);
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
    EXPECT_FALSE(testsupport::entryExists(setUp.staging()));
    // Only the owner may read or write the marker.
    EXPECT_EQ(testsupport::permissionsOf(setUp.folder() / "installed.json"), 0600u);
    EXPECT_EQ(NaturalVoiceModels::Marker::decode(testsupport::readFile(setUp.folder() / "installed.json")).schemaVersion,
              1);
    for (const std::string& path : {weightsPath, tokenizerPath, albaPath}) {
        EXPECT_EQ(testsupport::readFile(setUp.file(path)), hub.files.at(path)) << path;
        EXPECT_EQ(setUp.markedFiles().count(path.substr(language.size())), 1u) << path;
    }
    // The voice the catalogue does not offer was never fetched.
    EXPECT_FALSE(testsupport::entryExists(setUp.file(unofferedPath)));
    EXPECT_EQ(setUp.markedFiles().count("constants_bin/nobody.safetensors"), 0u);
    // Both pages were read; every other file fetched once, whole.
    const auto requests = hub.server.requests();
    // The first page lists only a folder and the weights. The tokenizer and the voices stand on
    // the second, so an install that ignored the Link header would miss them.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.path == hub.secondPage(); }));
    // The three are the weights, the tokenizer and alba; fetching the voice nobody as well would
    // make four. An empty range below means that the request carried no Range header.
    EXPECT_EQ(hub.fileRequests().size(), 3u);
    for (const auto& [path, range] : hub.fileRequests()) EXPECT_EQ(range, "") << path;

    // Set up again: nothing is fetched, and a voice not offered that an
    // earlier install left is deleted.
    testsupport::writeFile(setUp.file(unofferedPath), hub.files.at(unofferedPath));
    // This count includes the listing requests, so an unchanged total after the second run shows
    // that not even the listing was read again.
    const std::size_t before = requests.size();
    setUp.notices.clear();
    setUp.run();
    EXPECT_EQ(setUp.notices, std::vector<std::string>{"The English natural voices are already installed."});
    EXPECT_EQ(hub.server.requests().size(), before);
    EXPECT_FALSE(testsupport::entryExists(setUp.file(unofferedPath)));
    EXPECT_TRUE(testsupport::entryExists(setUp.file(albaPath)));

    NaturalVoiceModels::remove(setUp.request.root, english, setUp.env);
    EXPECT_FALSE(testsupport::entryExists(setUp.folder()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);
}

TEST(NaturalVoicePackHub, ADownloadCutHalfWayResumesWithTheMissingBytesOnly) {
    TinyHub hub;
    // Integer division: weights of 1001 bytes would be cut after 500, and the second attempt would
    // then have to ask for "bytes=500-".
    const std::size_t half = hub.files.at(weightsPath).size() / 2;
    hub.serveFile(weightsPath, Route{.cutAfter = half});
    HubSetUp setUp(hub);
    const std::string cut = setUp.attempt();
    // Only the two ends are compared, because the words between them come from the failed
    // transfer.
    EXPECT_TRUE(cut.starts_with(downloadFailed) && cut.ends_with(downloadAdvice)) << cut;
    // What arrived is kept in staging, apart from the pack's own folder, so an unfinished download
    // does not count as installed.
    EXPECT_TRUE(testsupport::entryExists(setUp.staging()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);

    // Replaces the cut route with one that sends the whole file. The half already in staging is
    // untouched, so the next run can go on from it.
    hub.serveFile(weightsPath);
    const std::size_t from = hub.server.requests().size();
    setUp.notices.clear();
    setUp.run();
    EXPECT_EQ(setUp.notices.front(), "Resuming natural voices (English, about 530 MB)…");
    const auto fetched = hub.fileRequests(from);
    ASSERT_FALSE(fetched.empty());
    // Only the first request is pinned to a range; files that the cut attempt had not reached may
    // follow it.
    EXPECT_EQ(fetched.front(), std::make_pair(weightsPath, "bytes=" + std::to_string(half) + "-"));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
}

TEST(NaturalVoicePackHub, ADamagedFileIsFoundAndOnlyItIsFetchedAgain) {
    TinyHub hub;
    HubSetUp setUp(hub);
    setUp.run();

    // One byte short: the quick check sees it.
    const std::string tokenizer = hub.files.at(tokenizerPath);
    // What remains is a true beginning of the file, so the repair can resume it: the request below
    // starts at size - 1 and brings the one missing byte.
    testsupport::writeFile(setUp.file(tokenizerPath), tokenizer.substr(0, tokenizer.size() - 1));
    EXPECT_FALSE(NaturalVoicePackFiles::looksComplete(setUp.folder(), english, setUp.markedFiles()));
    EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled);
    const fs::path repository = setUp.folder() / NaturalVoicePackFiles::repositoryPath;
    // Compares the files on disk with the hub's listing, and names the bad ones by their
    // repository path.
    EXPECT_EQ(NaturalVoicePackFiles::problems(setUp.listing(), repository), std::vector<std::string>{tokenizerPath});
    std::size_t from = hub.server.requests().size();
    setUp.run();
    EXPECT_EQ(hub.fileRequests(from),
              (std::vector<std::pair<std::string, std::string>>{
                  {tokenizerPath, "bytes=" + std::to_string(tokenizer.size() - 1) + "-"}}));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);

    // One byte changed: only the full check sees it; a pack without its
    // marker is verified, and the one file fetched again.
    std::string alba = hub.files.at(albaPath);
    // Flipping the lowest bit always changes the byte and never the length, so a check of sizes
    // alone cannot notice it.
    alba.back() = static_cast<char>(alba.back() ^ 0x01);
    testsupport::writeFile(setUp.file(albaPath), alba);
    EXPECT_TRUE(NaturalVoicePackFiles::looksComplete(setUp.folder(), english, setUp.markedFiles()));
    EXPECT_EQ(NaturalVoicePackFiles::problems(setUp.listing(), repository), std::vector<std::string>{albaPath});
    // With the marker in place the pack would still pass the quick check. Taking it away makes the
    // set-up compare the contents with the listing.
    fs::remove(setUp.folder() / "installed.json");
    from = hub.server.requests().size();
    setUp.run();
    // The empty range is the point here: the damaged file already has its full length, so there is
    // nothing to resume and it has to come whole.
    EXPECT_EQ(hub.fileRequests(from), (std::vector<std::pair<std::string, std::string>>{{albaPath, ""}}));
    EXPECT_EQ(testsupport::readFile(setUp.file(albaPath)), hub.files.at(albaPath));
    EXPECT_EQ(setUp.status(), DeepModelStatus::installed);
}

TEST(NaturalVoicePackHub, ADamagedFileThatCannotBeDeletedIsNamed) {
    TinyHub hub;
    SystemEnv stuck;
    // Fails the way the system call does, with -1 and errno set, and only for the alba voice.
    // Other removals go to the real function, so the set-up gets as far as the damaged file.
    stuck.files.remove = [inner = SystemEnv{}.files.remove](int folder, const char* name, int flags) {
        if (std::string_view(name).ends_with("alba.safetensors")) {
            errno = EACCES;
            return -1;
        }
        return inner(folder, name, flags);
    };
    HubSetUp setUp(hub, stuck);
    // This run must succeed despite the stuck removal, which matters only once a damaged alba has
    // to be deleted.
    setUp.run();
    std::string alba = hub.files.at(albaPath);
    alba.back() = static_cast<char>(alba.back() ^ 0x01);
    testsupport::writeFile(setUp.file(albaPath), alba);
    fs::remove(setUp.folder() / "installed.json");

    // The message points into staging although the damage was done in the installed folder: by the
    // time it is reported, the pack is being repaired there. Staging also stays, hence the advice
    // about resuming.
    EXPECT_EQ(setUp.attempt(), downloadFailed + "Damaged natural voice files could not be removed (" + albaPath +
                                   "). Delete " + (setUp.staging() / "Models/pocket-tts").string() +
                                   ", then try again." + downloadAdvice);
    EXPECT_TRUE(testsupport::entryExists(setUp.staging()));
}

TEST(NaturalVoicePackHub, ListingsThatAreRefused) {
    // One case of a failing hub. The field why holds the expected message after downloadFailed,
    // advice included, and <tokenizer> in it is filled in later with that file's size.
    struct Row {
        const char* name;
        std::function<void(TinyHub&)> serve;
        std::string why;
        std::vector<std::string> left;  // in the models folder afterwards
    };
    const std::vector<Row> rows{
        {"an unsafe path",
         [](TinyHub& hub) {
             // The path starts with the right language folder, so a check of the prefix alone
             // would let it through. Resolved, v2.1/english/../../../x climbs three levels from a
             // folder two deep and ends outside the repository.
             hub.server.serve(hub.secondPage(), Route{.body = R"([{"type": "file", "path": "v2.1/english/../../../x",
                                                                  "size": 1, "oid": "00"}])"});
         },
         "The natural voices' listing has an unsafe path: v2.1/english/../../../x." + retryAdvice, {}},
        {"a next page elsewhere", [](TinyHub& hub) { hub.serveListing("http://127.0.0.2:1/next"); },
         "The natural voices' listing points outside the model hub: http://127.0.0.2:1/next." + retryAdvice, {}},
        // A refusal is not worth a retry.
        {"no listing (404)", [](TinyHub& hub) { hub.server.serve(hub.firstPage(), Route{.status = 404}); },
         "Hugging Face did not list the natural voices' files. The model hub refused it (HTTP 404), so trying again "
         "will not help.",
         {}},
        {"refused (403)",
         [](TinyHub& hub) { hub.server.serve(hub.firstPage(), Route{.body = "{\"error\":\"forbidden\"}", .status = 403}); },
         "Hugging Face did not list the natural voices' files. The model hub refused it (HTTP 403), so trying again "
         "will not help.",
         {}},
        {"a hub failing (500)", [](TinyHub& hub) { hub.server.serve(hub.firstPage(), Route{.status = 500}); },
         "Hugging Face did not list the natural voices' files." + retryAdvice, {}},
        // The listing stops at the first page asked for again.
        {"a page that names itself next",
         [](TinyHub& hub) { hub.serveListing(hub.server.url(hub.firstPage())); },
         "Hugging Face's listing of the natural voices did not end." + retryAdvice, {}},
        {"a listing of nothing",
         [](TinyHub& hub) {
             // Without a Link header this page is also the last, so the listing ends properly but
             // holds no files.
             hub.server.serve(hub.firstPage(), Route{.body = "[]"});
         },
         "Hugging Face listed no natural voice files." + retryAdvice, {}},
        {"a file the hub fails (500) once others came",
         [](TinyHub& hub) { hub.serveFile(tokenizerPath, Route{.status = 500}); },
         "The model hub did not send tokenizer.model (HTTP 500, <tokenizer> bytes)." + downloadAdvice,
         {"english.download"}},
    };
    // Each row gets its own hub and temporary folder, so nothing that one row leaves behind can
    // show up in the next.
    for (const Row& row : rows) {
        TinyHub hub;
        // The hub's constructor has already set up good routes, so a row overrides only the one it
        // breaks.
        row.serve(hub);
        HubSetUp setUp(hub);
        std::string why = row.why;
        // The 11 is the length of "<tokenizer>". The size is known only once the hub has built its
        // files.
        if (const auto at = why.find("<tokenizer>"); at != std::string::npos) {
            why.replace(at, 11, std::to_string(hub.files.at(tokenizerPath).size()));
        }
        EXPECT_EQ(setUp.attempt(), downloadFailed + why) << row.name;
        // Only a download to go on from stays; no lock file, no empty folder.
        EXPECT_EQ(testsupport::namesIn(setUp.root.path()), std::vector<std::string>{"models"}) << row.name;
        EXPECT_EQ(testsupport::namesIn(setUp.request.root), row.left) << row.name;
        EXPECT_EQ(setUp.status(), DeepModelStatus::notInstalled) << row.name;
    }
}

TEST(NaturalVoicePackHub, AListingIsReadAtMostFiftyPagesFar) {
    TinyHub hub;
    // Every page names the next one, on and on.
    for (int page = 1; page <= 51; ++page) {
        // Page 1 has the plain address that a listing starts from, and page 2 ends in "&cursor=2",
        // replacing the hub's own second page. No address repeats, so the check for a page asked
        // for twice cannot end this listing. Page 51 is served too, so reading one page too many
        // would be answered and counted.
        const std::string at = hub.firstPage() + (page == 1 ? "" : "&cursor=" + std::to_string(page));
        const std::string next = hub.server.url(hub.firstPage() + "&cursor=" + std::to_string(page + 1));
        hub.server.serve(at, Route{.body = "[]", .headers = "Link: <" + next + ">; rel=\"next\"\r\n"});
    }
    HubSetUp setUp(hub);
    // Called directly rather than through the set-up, so the message comes without the
    // downloadFailed prefix.
    EXPECT_EQ(thrownMessage([&] { setUp.listing(); }), NaturalVoicePackHub::notEnded);
    std::size_t listed = 0;
    // Each cursor address begins with the first page's address, so this prefix counts page 1 and
    // all that follow.
    for (const auto& request : hub.server.requests()) listed += request.path.starts_with(hub.firstPage()) ? 1 : 0;
    EXPECT_EQ(listed, 50u);
}

TEST(NaturalVoicePackHub, TheNextPageOfALinkHeader) {
    struct Row {
        const char* link;
        std::optional<std::string> next;
    };
    // A next link is found after another link, after other parameters and with rel unquoted. An
    // address without its closing bracket gives no next page rather than a broken one.
    const std::vector<Row> rows{
        {R"(<https://hub/a?cursor=2>; rel="next")", "https://hub/a?cursor=2"},
        {R"(<https://hub/p>; rel="prev", <https://hub/n>; rel="next")", "https://hub/n"},
        {R"(<https://hub/n>; title="x"; rel=next)", "https://hub/n"},
        {R"(<https://hub/p>; rel="prev")", std::nullopt},
        {"", std::nullopt},
        {"<https://hub/broken; rel=\"next\"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalVoicePackHub::nextPage(row.link), row.next) << row.link;
    // A slash at the end of the base is not doubled. The recursive form already opens the query
    // with "?", which is why further pages can be written by adding "&cursor=".
    EXPECT_EQ(NaturalVoicePackHub::listingURL("https://huggingface.co/", "v2.1/french_24l", true),
              "https://huggingface.co/api/models/kyutai/pocket-tts/tree/" + std::string(NaturalVoiceModels::revision) +
                  "/v2.1/french_24l?recursive=1");
    // An empty folder adds no slash after the revision.
    EXPECT_EQ(NaturalVoicePackHub::listingURL("https://h", "", false),
              "https://h/api/models/kyutai/pocket-tts/tree/" + std::string(NaturalVoiceModels::revision));
}

}  // namespace NaturalVoicePackHubTests
}  // namespace auren
