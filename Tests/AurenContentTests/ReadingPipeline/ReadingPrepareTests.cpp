/*
 * Checks how a reading is prepared before any part is spoken: its cache folder is locked, its
 * output name is reserved, and a new folder is made or a saved one is checked for resuming. Each
 * test starts from a Place, which sets up fresh folders and builds a matching request, and
 * makeParts stands in for a partial run. A Prepared holds the lock and the reservation while it
 * lives, so tests let it go before they prepare the same folder again. Refusals are judged by
 * their message, by snapshots taken before and after, and by trying the lock.
 */
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenContent/ReadingPipeline/ReadingPartCheck.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingPrepareTests {

namespace fs = std::filesystem;
using ReadingPrepare::Prepared;
using ReadingPrepare::Request;
using testsupport::pumpUntil;
using testsupport::readFile;
using testsupport::ReadingLockProbe;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::thrownMessage;
using testsupport::writeFile;

// The largest part of these tests' readings: small, so that a short script
// makes several parts.
constexpr std::int64_t smallParts = 60;

// The segments have 14, 85 and 96 UTF-16 units. At the limit of 60 the last two must be cut, which
// gives at least 1 + 2 + 2 = 5 parts. A last word of the same length, such as nighT, changes the
// text but none of these lengths.
ReadingScript bookScript(const std::string& lastWord = "night") {
    ReadingScript script;
    script.segments = {
        {std::nullopt, "The Lighthouse"},
        {"Arrival", "Arrival\n\nThe boat came in at dawn. Gulls circled the mast. Nobody waited on the pier."},
        {"Keeper", "Keeper\n\nThe keeper climbed the stairs. He lit the lamp. The beam swept the dark water all " +
                       lastWord + "."},
    };
    return script;
}

// With a limit of 90 the 85-unit segment fits in one part, so the same text gives another plan
// than at 60.
std::vector<ReadingPart> planOf(const ReadingScript& script, std::int64_t maxUnits = smallParts) {
    return ReadingPipeline::plan(script.parts(maxUnits));
}

// canonical fails on a path that does not exist, so the folder is made first. Resolving links here
// lets the tests compare paths and messages as plain strings.
std::string made(const fs::path& folder) {
    fs::create_directories(folder);
    return fs::canonical(folder).string();
}

// A Readings folder for the cache folder and a Books folder for the output.
struct Place {
    // Members are initialised in the order of their declaration, and the paths are built from the
    // ones above them, so this order must stay. root comes first and is therefore destroyed last.
    TemporaryFolder root;
    std::string base = fs::canonical(root.path()).string();
    std::string readings = made(base + "/Readings");
    std::string directory = readings + "/Output-0123456789abcdef";
    std::string books = made(base + "/Books");
    std::string output = books + "/Lighthouse.m4a";
    ReadingScript script = bookScript();

    // The text and the expected plan come from the same script, so an unedited request agrees with
    // a reading made earlier from the same Place. Tests that need a mismatch edit the returned
    // fields.
    Request request(bool resume) const {
        Request request;
        request.directory = directory;
        request.output = output;
        request.resume = resume;
        request.text = script.text();
        request.expected = planOf(script);
        request.voiceIdentifier = "espeak:en";
        request.rate = 0.5F;
        request.metadata = AudioBookMetadata{"The Lighthouse", "A. Writer", "en", ""};
        request.settings = ReadingAudioRenderer::Settings{{"voice", "en-us"}};
        return request;
    }

    // The reservation is a file beside the output, so the output's folder must exist before the
    // name can be reserved.
    std::string reservationFile(const std::string& file) const {
        return fs::path(file).parent_path().string() + "/" + ReadingOutputReservation::name(file);
    }
};

// Every entry under the folder with its bytes ("<folder>" for folders);
// empty when the folder is not there.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    // The map sorts by relative path, so the order in which folders are listed does not matter.
    // Times and modes are not recorded: equal snapshots mean equal names and bytes.
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        entries[name] = entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return entries;
}

// The lock is dropped again as soon as the temporary from acquire is destroyed, so asking does not
// keep it. Any standard exception reads as not free, not just a busy lock.
bool lockIsFree(const std::string& directory) {
    try {
        return ReadingDirectoryLock::acquire(testEnv(), directory) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

bool hasStagingFolder(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".auren-init-")) return true;
    return false;
}

// Speaks a part as its text's bytes, one and a half seconds long, and
// remembers what it was asked.
class WritingRenderer final : public ReadingAudioRenderer {
public:
    std::vector<std::string> spoken;

    // The bytes depend on the text, so parts with different texts get different digests. The last
    // two numbers agree with the duration: 33075 / 22050 = 1.5.
    Task<RenderedAudio> render(ReadingAudioRequest request) override {
        spoken.push_back(request.text);
        writeFile(request.destination, "audio:" + request.text);
        co_return RenderedAudio{request.destination, 1.5, 33075, 22050};
    }
};

// Renders the first `count` parts as a run would: each part file written
// by the renderer, then recorded complete with its digest and duration in
// the saved manifest.
void makeParts(const Place& place, const Prepared& prepared, std::size_t count, WritingRenderer& renderer) {
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Works on a copy: the caller's Prepared keeps its pending parts, and progress reaches a later
    // resume only through the manifest saved at the end.
    ReadingManifest manifest = prepared.manifest;
    // Must use the same limit as the request's plan, because parts and manifest entries are
    // matched by position.
    const std::vector<ReadingScript::Part> parts = place.script.parts(smallParts);
    for (std::size_t position = 0; position < count; ++position) {
        ReadingPart& part = manifest.parts[position];
        const std::string file = place.directory + "/" + part.relativeAudioPath;
        const auto rendering = launch(main, renderer.render(ReadingAudioRequest{parts[position].text, {}, {}, file}));
        // The executor has to be pumped for the rendering to go on. A failed ASSERT leaves this
        // function but not the test that called it.
        ASSERT_TRUE(pumpUntil(*main, [&] { return rendering.isFinished(); }));
        part.status = std::string(ReadingPart::complete);
        part.audioSHA256 = ReadingFileIO::fileSHA256(file, [] { return false; });
        part.duration = rendering.get().duration;
    }
    save(manifest, place.directory + "/manifest.json", testEnv().files);
}

TEST(ReadingPrepare, ANewReadingHoldsItsLockAndReservationAndMakesAPrivateFolderWithItsManifest) {
    const Place place;
    const Request request = place.request(false);
    const Prepared prepared = ReadingPrepare::prepare(testEnv(), request);

    // The key is the first 16 characters of the lock's key, which is worked out from the folder's
    // path alone. The resume test uses this to name leftover join files.
    EXPECT_EQ(prepared.key, ReadingDirectoryLock::key(place.directory).substr(0, 16));
    EXPECT_EQ(prepared.key.size(), 16u);
    EXPECT_FALSE(lockIsFree(place.directory));
    ASSERT_NE(prepared.reservation, nullptr);
    EXPECT_EQ(prepared.reservation->path(), place.reservationFile(place.output));
    EXPECT_TRUE(fs::is_regular_file(prepared.reservation->path()));

    struct stat status {};
    ASSERT_EQ(::stat(place.directory.c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700: the
    // owner alone may read, write or enter.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(readFile(place.directory + "/source.txt"), request.text);
    EXPECT_TRUE(fs::is_directory(place.directory + "/parts"));
    EXPECT_TRUE(fs::is_empty(place.directory + "/parts"));

    // Fields not set here must equal the manifest's defaults. The comparison is made with the
    // manifest in memory and again with the one read back from the folder, so a value lost in
    // saving would show.
    ReadingManifest expected;
    expected.sourceSHA256 = ReadingFileIO::sha256(request.text);
    expected.voiceIdentifier = "espeak:en";
    expected.rate = 0.5F;
    expected.title = "The Lighthouse";
    expected.author = "A. Writer";
    expected.language = "en";
    expected.output = place.output;
    expected.parts = request.expected;
    expected.rendererSettings = ReadingAudioRenderer::Settings{{"voice", "en-us"}};
    EXPECT_EQ(prepared.manifest, expected);
    EXPECT_EQ(ReadingManifest::resumable(place.directory), expected);
    EXPECT_GT(expected.parts.size(), 4u) << "the script makes several parts";
}

TEST(ReadingPrepare, AnOutputInsideTheNewFolderIsReservedThereOnceTheFolderIsMade) {
    const Place place;
    Request request = place.request(false);
    // The reservation file belongs beside the output, and here that is inside the folder prepare
    // has yet to make. The reservation can only follow once the folder is there.
    request.output = place.directory + "/Lighthouse.m4a";
    const Prepared prepared = ReadingPrepare::prepare(testEnv(), request);
    ASSERT_NE(prepared.reservation, nullptr);
    EXPECT_EQ(prepared.reservation->path(), place.reservationFile(request.output));
    EXPECT_TRUE(fs::is_regular_file(prepared.reservation->path()));
}

TEST(ReadingPrepare, ANewReadingThatCannotBeMadeThereIsRefusedBeforeTheLock) {
    struct Refusal {
        const char* name;
        std::function<void(const Place&, Request&)> change;
        std::function<std::string(const Place&)> message;
    };
    // 117 letters and the four characters of .m4a make 121, one more than the limit of 120 set
    // below.
    const std::string longName = std::string(117, 'a') + ".m4a";
    const std::vector<Refusal> refusals{
        {"a file at the output", [](const Place& place, Request&) { writeFile(place.output, "a song"); },
         [](const Place& place) { return "Reading output already exists: " + place.output; }},
        {"no folder for the cache folder",
         [](const Place& place, Request& request) { request.directory = place.base + "/Gone/Output-0123456789abcdef"; },
         [](const Place& place) { return "Reading cache folder does not exist: " + place.base + "/Gone"; }},
        {"an output name too long for the new folder's volume",
         [&](const Place& place, Request& request) { request.output = place.directory + "/" + longName; },
         [&](const Place&) { return "Output file name is too long for its volume: " + longName; }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const Place place;
        Request request = place.request(false);
        refusal.change(place, request);
        const ReadingOverrides::Scope limit({.volumeNameLimit = 120});
        EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), request); }), refusal.message(place));
        EXPECT_TRUE(fs::is_empty(place.readings)) << "no lock file, no cache folder";
        EXPECT_FALSE(fs::exists(place.reservationFile(place.output)));
    }
}

TEST(ReadingPrepare, AnExistingReadingIsNotStartedAgainWithoutResumeAndNothingChanges) {
    const Place place;
    // The result is dropped at once, which gives back the lock and the reservation but leaves the
    // folder. The second call is therefore refused because a reading exists, not because the lock
    // is busy.
    ReadingPrepare::prepare(testEnv(), place.request(false));
    const auto cache = snapshot(place.readings);
    const auto books = snapshot(place.books);

    EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), place.request(false)); }),
              "A reading already exists at " + place.directory + ". Use --resume to continue it.");
    EXPECT_EQ(snapshot(place.readings), cache);
    EXPECT_EQ(snapshot(place.books), books);
    EXPECT_TRUE(lockIsFree(place.directory));
    EXPECT_FALSE(fs::exists(place.reservationFile(place.output)));
}

TEST(ReadingPrepare, AFolderAnUnfinishedCreationLeftIsRemovedAndMadeAnew) {
    const Place place;
    // A text and a parts folder without manifest.json do not count as a reading, so prepare may
    // replace them even though resume is off. With a manifest the same call would be refused.
    fs::create_directories(place.directory + "/parts");
    writeFile(place.directory + "/source.txt", "An older text.");
    const Prepared prepared = ReadingPrepare::prepare(testEnv(), place.request(false));
    EXPECT_EQ(readFile(place.directory + "/source.txt"), place.script.text());
    EXPECT_EQ(ReadingManifest::resumable(place.directory), prepared.manifest);
}

TEST(ReadingPrepare, AResumedReadingGoesOnFromItsFirstMissingPartAndKeepsTheIntactOnes) {
    const Place place;
    WritingRenderer renderer;
    {
        // first is destroyed at the closing brace and gives up the lock. If it lived on, the
        // resume below would be refused as already being rendered.
        const Prepared first = ReadingPrepare::prepare(testEnv(), place.request(false));
        makeParts(place, first, 4, renderer);
    }
    // What earlier runs left: a join file beside the output, a temporary
    // manifest in the cache folder; and the renderer now reports other
    // settings.
    const std::string key = ReadingDirectoryLock::key(place.directory).substr(0, 16);
    // Old and current join files carry the same key and differ in the UUID after it. The key ties
    // a file to this reading, and the UUID tells the current run's file from an older one.
    const std::string oldJoin = place.books + "/.auren-join-" + key + "-" + newUUIDString() + ".m4a";
    const std::string oldManifest = place.directory + "/.auren-manifest-" + newUUIDString() + ".tmp";
    writeFile(oldJoin, "joined");
    writeFile(oldManifest, "{}");
    Request request = place.request(true);
    // Different renderer settings do not block a resume, and the saved ones win: the manifest must
    // still say en-us after a request with en-gb.
    request.settings = ReadingAudioRenderer::Settings{{"voice", "en-gb"}};
    const std::string currentJoin = place.books + "/.auren-join-" + key + "-" + request.run.uuidString() + ".m4a";
    writeFile(currentJoin, "joining");
    const auto partFiles = snapshot(place.directory + "/parts");

    const Prepared resumed = ReadingPrepare::prepare(testEnv(), request);
    EXPECT_EQ(resumed.key, key);
    EXPECT_FALSE(lockIsFree(place.directory));
    ASSERT_NE(resumed.reservation, nullptr);
    EXPECT_TRUE(fs::is_regular_file(resumed.reservation->path()));
    EXPECT_EQ(resumed.manifest, ReadingManifest::resumable(place.directory)) << "the saved manifest as read";
    EXPECT_EQ(resumed.manifest.rendererSettings, (ReadingAudioRenderer::Settings{{"voice", "en-us"}}));
    EXPECT_FALSE(fs::exists(oldJoin));
    EXPECT_FALSE(fs::exists(oldManifest));
    EXPECT_TRUE(fs::exists(currentJoin)) << "the current run's own file is spared";

    const std::size_t count = resumed.manifest.parts.size();
    std::vector<std::size_t> fromFive;
    // Positions count from zero, so the finished parts are 0 to 3 and the first missing one is 4,
    // the fifth part.
    for (std::size_t position = 4; position < count; ++position) fromFive.push_back(position);
    // verify edits the manifest it is given and returns the positions still to be made, so each
    // check starts from a new copy of the saved one.
    ReadingManifest working = resumed.manifest;
    EXPECT_EQ(ReadingPartCheck::verify(working, place.directory), fromFive);
    EXPECT_EQ(working, resumed.manifest) << "the four parts are kept as made";
    EXPECT_EQ(snapshot(place.directory + "/parts"), partFiles);
    EXPECT_EQ(renderer.spoken.size(), 4u);

    // A part file removed and one with one byte changed are made again.
    fs::remove(place.directory + "/parts/part0002.caf");
    std::string third = readFile(place.directory + "/parts/part0003.caf");
    // Flipping the lowest bit of the last byte keeps the file's size, so only its contents can
    // reveal the change.
    third.back() ^= 1;
    writeFile(place.directory + "/parts/part0003.caf", third);
    working = resumed.manifest;
    // part0002 and part0003 are positions 1 and 2. The result stays in reading order, with the
    // damaged parts ahead of those never made, and skips the intact position 3.
    std::vector<std::size_t> again{1, 2};
    again.insert(again.end(), fromFive.begin(), fromFive.end());
    EXPECT_EQ(ReadingPartCheck::verify(working, place.directory), again);
    for (const std::size_t position : again) {
        SCOPED_TRACE(position);
        EXPECT_EQ(working.parts[position].status, ReadingPart::pending);
        EXPECT_EQ(working.parts[position].audioSHA256, std::nullopt);
        EXPECT_EQ(working.parts[position].duration, std::nullopt);
    }
    EXPECT_EQ(working.parts[0], resumed.manifest.parts[0]);
    EXPECT_EQ(working.parts[3], resumed.manifest.parts[3]);

    std::stop_source stopped;
    stopped.request_stop();
    working = resumed.manifest;
    EXPECT_THROW(ReadingPartCheck::verify(working, place.directory, stopped.get_token()), CancellationError);
}

TEST(ReadingPrepare, AResumeIsRefusedWhenAnythingThatShapedTheReadingChangedAndNothingIsTouched) {
    struct Refusal {
        const char* name;
        std::function<void(const Place&, Request&)> change;
        std::function<std::string(const Place&)> message;
    };
    const auto differs = [](const Place&) {
        return std::string("Reading source, voice, rate, title, author, language, or output differs from the saved "
                           "reading.");
    };
    const auto anotherVersion = [](const Place& place) {
        return "The reading at " + place.directory + " was made by another version and cannot be resumed.";
    };
    const auto noReading = [](const Place& place) {
        return "No Murmel reading to resume at " + place.directory + ".";
    };
    const auto rewriteManifest = [](const Place& place, const std::function<void(ReadingManifest&)>& edit) {
        ReadingManifest manifest = ReadingManifest::resumable(place.directory);
        edit(manifest);
        writeFile(place.directory + "/manifest.json", manifest.encoded());
    };
    // Some cases change the request and others the files on disk. Versions 3 and 5 are both
    // refused, so a newer manifest fares no better than an older one, and the message differs from
    // that for a manifest of another kind.
    const std::vector<Refusal> refusals{
        {"one character of the text",
         [](const Place&, Request& request) {
             // One letter changes from lower to upper case, so the text keeps its length.
             // Comparing lengths would not reveal the edit.
             const ReadingScript edited = bookScript("nighT");
             request.text = edited.text();
             request.expected = planOf(edited);
         },
         differs},
        {"source.txt edited",
         [](const Place& place, Request&) { writeFile(place.directory + "/source.txt", "Another text."); }, differs},
        {"source.txt removed", [](const Place& place, Request&) { fs::remove(place.directory + "/source.txt"); },
         differs},
        {"another voice", [](const Place&, Request& request) { request.voiceIdentifier = "espeak:fr"; }, differs},
        {"another rate", [](const Place&, Request& request) { request.rate = 0.6F; }, differs},
        {"another author", [](const Place&, Request& request) { request.metadata.author = "B. Writer"; }, differs},
        {"an output in another folder",
         [](const Place& place, Request& request) { request.output = made(place.base + "/Other") + "/Lighthouse.m4a"; },
         differs},
        {"a new cut", [](const Place& place, Request& request) { request.expected = planOf(place.script, 90); },
         [](const Place&) { return std::string("Reading part boundaries differ from the saved reading."); }},
        {"a manifest of another kind",
         [](const Place& place, Request&) {
             writeFile(place.directory + "/manifest.json", R"({"kind":"murmel.other","schemaVersion":4})");
         },
         noReading},
        {"no manifest", [](const Place& place, Request&) { fs::remove(place.directory + "/manifest.json"); },
         noReading},
        {"a manifest of version 3",
         [&](const Place& place, Request&) {
             rewriteManifest(place, [](ReadingManifest& manifest) { manifest.schemaVersion = 3; });
         },
         anotherVersion},
        {"a manifest of version 5",
         [&](const Place& place, Request&) {
             rewriteManifest(place, [](ReadingManifest& manifest) { manifest.schemaVersion = 5; });
         },
         anotherVersion},
        {"a natural voice of another revision",
         [&](const Place& place, Request& request) {
             // The manifest and the request name the same voice, so comparing voice names finds no
             // difference. The saved revision 0123abc is what stops the resume, because parts from
             // two revisions cannot be joined.
             rewriteManifest(place, [](ReadingManifest& manifest) {
                 manifest.voiceIdentifier = "pocket:nobody";
                 manifest.modelRevision = "0123abc";
             });
             request.voiceIdentifier = "pocket:nobody";
         },
         [](const Place&) {
             return std::string("This reading was started with pocket:nobody from another version of the natural "
                                "voices (0123abc); its parts cannot be joined with the current ones, so it cannot be "
                                "resumed. Delete it and make it again.");
         }},
        {"no cache folder", [](const Place& place, Request&) { fs::remove_all(place.directory); },
         [](const Place& place) { return "No reading exists to resume at " + place.directory + "."; }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const Place place;
        {
            WritingRenderer renderer;
            const Prepared first = ReadingPrepare::prepare(testEnv(), place.request(false));
            makeParts(place, first, 2, renderer);
        }
        Request request = place.request(true);
        refusal.change(place, request);
        // Taken after the change, so the case's own edits belong to the baseline and only what
        // prepare does would show. In the case without a cache folder both snapshots are empty,
        // which also shows that none was made.
        const auto cache = snapshot(place.directory);
        const auto books = snapshot(place.books);

        EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), request); }), refusal.message(place));
        EXPECT_EQ(snapshot(place.directory), cache);
        EXPECT_EQ(snapshot(place.books), books);
        EXPECT_TRUE(lockIsFree(place.directory));
        EXPECT_FALSE(fs::exists(place.reservationFile(request.output)));
    }
}

TEST(ReadingPrepare, AnOutputOnADriveThatIsNotConnectedIsRefusedBeforeAnyLock) {
    const Place place;
    const std::string books = made(place.base + "/media/Stick/Books");
    // Makes the test's own media folder the place where drives are looked for. Stick is a plain
    // directory there with nothing mounted on it, so it counts as not connected although the path
    // exists.
    const ReadingOverrides::Scope volumes({.volumesFolder = place.base + "/media"});
    // There is no saved reading in either pass. With resume on, the message about the drive
    // therefore also shows that the drive is checked before the reading is looked for.
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume);
        Request request = place.request(resume);
        request.output = books + "/Lighthouse.m4a";
        try {
            ReadingPrepare::prepare(testEnv(), request);
            ADD_FAILURE() << "prepared";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(error.message(),
                      "Lighthouse.m4a is unavailable: the drive or share \u201CStick\u201D is not connected. Connect "
                      "it, then try again.");
        }
        EXPECT_TRUE(fs::is_empty(place.readings)) << "no lock file, no cache folder";
        EXPECT_TRUE(fs::is_empty(books)) << "no reservation";
    }
}

// The reading_prepare_probe helper: another process preparing a new reading
// (see Helpers/reading_prepare_probe.cpp).
class PrepareProbe {
public:
    PrepareProbe(const std::string& directory, const std::string& output, const std::string& text)
        : child_(std::string(AUREN_TEST_HELPERS_DIR) + "/reading_prepare_probe", {directory, output, text}) {}

    std::string next() { return child_.readLine(); }
    // The input is closed before the wait, so that the child is not left reading from it while
    // this process waits for the child to end.
    int finish() {
        child_.closeInput();
        return child_.wait();
    }

private:
    testsupport::ChildProcess child_;
};

TEST(ReadingPrepare, ASecondProcessIsRefusedAtTheDirectoryLockAndTheFirstRunsFilesStay) {
    const std::string busy = "Reading directory is already being rendered: ";
    {
        const Place place;
        PrepareProbe first(place.directory, place.output, "Another process's reading.");
        // Waiting for this line makes sure that the child already holds the lock. Without it, the
        // calls below could get there first.
        ASSERT_EQ(first.next(), "prepared " + ReadingDirectoryLock::key(place.directory).substr(0, 16));
        const auto cache = snapshot(place.readings);
        const auto books = snapshot(place.books);
        for (const bool resume : {false, true}) {
            SCOPED_TRACE(resume);
            EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), place.request(resume)); }),
                      busy + place.directory);
        }
        EXPECT_EQ(snapshot(place.readings), cache);
        EXPECT_EQ(snapshot(place.books), books);
        EXPECT_EQ(first.finish(), 0);
    }
    const Place place;
    // Now the roles are turned round: this process holds the lock and the child is refused. The
    // refusal is a normal end for the helper, which still exits with 0.
    const Prepared ours = ReadingPrepare::prepare(testEnv(), place.request(false));
    const auto cache = snapshot(place.readings);
    PrepareProbe second(place.directory, place.output, "Another process's reading.");
    EXPECT_EQ(second.next(), "refused " + busy + place.directory);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(snapshot(place.readings), cache);
    EXPECT_TRUE(fs::is_regular_file(ours.reservation->path()));
}

TEST(ReadingPrepare, AFailureAfterTheLockGivesBackTheLockAndTheReservation) {
    struct Failure {
        const char* name;
        std::function<void(Request&)> change;
        std::string message;
    };
    const std::vector<Failure> failures{
        {"nothing to resume", [](Request& request) { request.resume = true; }, "No reading exists to resume at "},
        {"the folder cannot be made",
         [](Request& request) {
             // Throws while the new folder is being made, when the lock is already held, so there
             // is something to undo: the lock, the reservation and the half-made folder.
             request.fault = [](ReadingCache::Step step) {
                 if (step == ReadingCache::Step::source) throw AurenError::io("The disk is full.");
             };
         },
         "The disk is full."},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const Place place;
        Request request = place.request(false);
        failure.change(request);
        // rfind with position 0 tests for a prefix. The first message goes on with the folder's
        // path, which each Place makes anew, so the whole text is not compared.
        EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), request); }).rfind(failure.message, 0), 0u);
        EXPECT_TRUE(lockIsFree(place.directory));
        EXPECT_FALSE(fs::exists(place.reservationFile(place.output)));
        EXPECT_FALSE(fs::exists(place.directory));
        EXPECT_FALSE(hasStagingFolder(place.readings));
    }

    // Another process holds the output: the reservation's own refusal, and
    // the lock given back.
    const Place place;
    ReadingLockProbe holder("reserve", place.output);
    ASSERT_EQ(holder.next().rfind("held ", 0), 0u);
    const std::string refusal =
        thrownMessage([&] { ReadingOutputReservation::acquire(testEnv(), place.output); });
    const std::string holderFile = readFile(place.reservationFile(place.output));
    EXPECT_EQ(thrownMessage([&] { ReadingPrepare::prepare(testEnv(), place.request(false)); }), refusal);
    EXPECT_TRUE(lockIsFree(place.directory));
    EXPECT_FALSE(fs::exists(place.directory));
    EXPECT_EQ(readFile(place.reservationFile(place.output)), holderFile) << "the holder's file untouched";
    EXPECT_EQ(holder.finish(), 0);
}

TEST(ReadingPrepare, AStopEndsPrepareWithCancellationHoldingNothingAndLeavingNoStagingFolder) {
    // A new reading stopped while its folder is being made.
    {
        const Place place;
        WorkerPool workers;
        const auto main = std::make_shared<ManualExecutor>(workers);
        // The fault has to cancel a task that does not exist yet when the request is built. The
        // empty optional gives the lambda something to refer to, and it must be filled before the
        // parts step is reached.
        std::optional<LaunchedTask<Prepared>> preparing;
        Request request = place.request(false);
        request.fault = [&preparing](ReadingCache::Step step) {
            // cancel only asks for a stop and the hook then returns normally, so prepare itself
            // has to notice the request and throw.
            if (step == ReadingCache::Step::parts) preparing->cancel();
        };
        preparing.emplace(launch(main, ReadingPrepare::prepareOffMain(testEnv(), std::move(request))));
        ASSERT_TRUE(pumpUntil(*main, [&] { return preparing->isFinished(); }));
        EXPECT_THROW(preparing->get(), CancellationError);
        EXPECT_FALSE(fs::exists(place.directory));
        EXPECT_FALSE(hasStagingFolder(place.readings));
        EXPECT_TRUE(lockIsFree(place.directory));
        EXPECT_FALSE(fs::exists(place.reservationFile(place.output)));
    }
    // A resumed reading stopped while its saved text is hashed.
    {
        const Place place;
        ReadingPrepare::prepare(testEnv(), place.request(false));
        const auto cache = snapshot(place.directory);
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(ReadingPrepare::prepare(testEnv(), place.request(true), stop.get_token()), CancellationError);
        EXPECT_EQ(snapshot(place.directory), cache);
        EXPECT_TRUE(lockIsFree(place.directory));
        EXPECT_FALSE(fs::exists(place.reservationFile(place.output)));
        EXPECT_FALSE(hasStagingFolder(place.readings));
    }
    // Not stopped, the same call through offMain prepares the reading.
    {
        const Place place;
        WorkerPool workers;
        const auto main = std::make_shared<ManualExecutor>(workers);
        const auto preparing = launch(main, ReadingPrepare::prepareOffMain(testEnv(), place.request(false)));
        ASSERT_TRUE(pumpUntil(*main, [&] { return preparing.isFinished(); }));
        const Prepared prepared = preparing.get();
        EXPECT_EQ(prepared.key, ReadingDirectoryLock::key(place.directory).substr(0, 16));
        EXPECT_FALSE(lockIsFree(place.directory));
    }
}

// A reading made without an output, stopped and made again without
// --resume: the new one replaces the stopped folders of the same source and
// settings, with their parts; another reading's folder, one still being
// made and a finished one stay.
TEST(ReadingPrepare, ANewReadingWithoutAnOutputReplacesTheStoppedOnesOfTheSameSettings) {
    const Place place;
    const auto libraryRequest = [&](const std::string& folder) {
        Request request = place.request(false);
        request.directory = place.readings + "/" + folder;
        request.output = request.directory + "/Lighthouse.m4a";
        return request;
    };
    // The Prepared ends with the lambda and frees the lock, which leaves a stopped reading: a
    // manifest and one part file, but no output.
    const auto started = [&](const Request& request) {
        const Prepared prepared = ReadingPrepare::prepare(testEnv(), request);
        writeFile(request.directory + "/parts/part0001.caf", "stopped part");
    };
    const std::string otherVoice = newUUIDString();
    const std::string finished = newUUIDString();
    const std::string running = newUUIDString();
    const std::string stopped = newUUIDString();
    Request other = libraryRequest(otherVoice);
    other.voiceIdentifier = "flite:slt";
    started(other);
    started(libraryRequest(finished));
    // The order counts: this file must be there before the next library request is prepared, or
    // the folder would pass for a stopped reading and be replaced.
    writeFile(place.readings + "/" + finished + "/Lighthouse.m4a", "audio");
    // Kept in a variable so that its lock stays held. Apart from that lock, this folder has the
    // same source and settings as the stopped one.
    const Prepared stillRunning = ReadingPrepare::prepare(testEnv(), libraryRequest(running));
    // Made last of the four, since a further library request with the same settings would remove
    // it. The assertion confirms that it is there before fresh is prepared.
    started(libraryRequest(stopped));
    ASSERT_TRUE(fs::exists(place.readings + "/" + stopped + "/parts/part0001.caf"));

    const std::string fresh = newUUIDString();
    const Prepared prepared = ReadingPrepare::prepare(testEnv(), libraryRequest(fresh));
    EXPECT_FALSE(fs::exists(place.readings + "/" + stopped));
    for (const std::string& kept : {otherVoice, finished, running, fresh}) {
        EXPECT_TRUE(fs::is_regular_file(place.readings + "/" + kept + "/manifest.json")) << kept;
    }
    // A reading with an output of its own replaces nothing.
    started(libraryRequest(stopped));
    // This output lies in Books and not in the reading's own folder, so the stopped folder stays
    // although source and settings are the same.
    const Prepared elsewhere = ReadingPrepare::prepare(testEnv(), place.request(false));
    EXPECT_TRUE(fs::exists(place.readings + "/" + stopped + "/parts/part0001.caf"));
}

}  // namespace ReadingPrepareTests
}  // namespace auren
