/*
 * Runs whole renders through ReadingRenderCall with a renderer that writes short real tones and
 * the real joiner, then looks at what is left on disk. The Reading fixture owns a temporary
 * folder, the renderer, the joiner and the running task, so hooks set by a test can throw or
 * cancel in the middle of a render, and a second run can resume what the first one left. Tests set
 * their hooks first, call run, which pumps the executor until the task ends, and then check the
 * result or error text, the output folder and the directory lock.
 */
#include "AurenContent/ReadingPipeline/ReadingRenderCall.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadingRenderCallTests {

namespace fs = std::filesystem;
using testsupport::pumpUntil;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::writeFile;

// The folder is created first because fs::canonical fails on a path that does not exist. Resolving
// symbolic links here keeps expected paths equal to resolved ones, for example where the temporary
// folder is reached through a link.
std::string canonicalFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return fs::canonical(folder).string();
}

// Three headed sections, each one part.
ReadingScript threeHeadings() {
    ReadingScript script;
    for (const char* heading : {"Storm", "Keeper", "Dawn"})
        script.segments.push_back({std::string(heading), std::string(heading) + "\n\nThe keeper lit the lamp."});
    return script;
}

// A mono 22050 Hz 16-bit CAF file of a tenth of a second.
void writeTone(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT returns from the current function only, and works only in functions
    // returning void, so writeTone reports no status to its caller.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // 2205 frames at 22050 per second last 0.1 seconds, the same figures that ToneRenderer reports
    // for its audio.
    std::vector<short> samples(2205);
    for (std::size_t frame = 0; frame < samples.size(); ++frame)
        samples[frame] = static_cast<short>(6000 * std::sin(2 * M_PI * 330.0 * static_cast<double>(frame) / 22050));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the file, which must happen before the joiner reads it.
    sf_close(file);
}

// Speaks each part as a real CAF file; `before` runs first with the number
// of the call and may throw.
class ToneRenderer final : public ReadingAudioRenderer {
public:
    // Counts calls that throw as well as those that succeed, and keeps counting across runs until
    // a test sets it back to 0.
    std::size_t calls = 0;
    std::function<void(std::size_t call)> before{};
    std::optional<std::string> refusedVoice{};

    Task<RenderedAudio> render(ReadingAudioRequest request) override {
        // Numbering starts at 0 and advances before the hook can throw, so call 1 is the second
        // part of a fresh reading.
        const std::size_t call = calls++;
        if (before) before(call);
        // Checked after the hook, so a stop requested by the hook ends this very call and no file
        // is written for the part.
        if ((co_await currentToken()).stop_requested()) throw CancellationError();
        writeTone(request.destination.string());
        co_return RenderedAudio{request.destination, 0.1, 2205, 22050};
    }

    void checkVoice(std::string_view identifier) override {
        // With no refused voice set, every identifier is accepted.
        if (refusedVoice && identifier == *refusedVoice) throw AurenError::unavailable("That voice is not installed.");
    }
};

// The real joiner, with a step of the test's after it wrote the join file.
class WatchedJoiner final : public ReadingAudioJoiner {
public:
    // Runs when the join file is complete but before join returns, so an exception thrown here
    // reaches the render as a failed join.
    std::function<void(const fs::path& destination)> after{};

    Task<AudioBookSummary> join(std::vector<AudioBookPart> parts, AudioBookMetadata metadata,
                                fs::path destination) override {
        // The destination is passed on as a copy, not moved, because the hook still needs it
        // afterwards.
        AudioBookSummary summary = co_await real_.join(std::move(parts), std::move(metadata), destination);
        if (after) after(destination);
        co_return summary;
    }

private:
    AudioBookJoiner real_{testEnv()};
};

// After a run, either the result is set or the error holds the text of the exception that ended
// it.
struct Outcome {
    std::optional<ReadingResult> result;
    std::string error;
};

// A reading of three headings from Readings/Output-… to Books/Lighthouse.m4a.
struct Reading {
    // The members below are initialised in the order they are declared and build on one another,
    // so the root must stay first and each path after those it uses.
    TemporaryFolder root;
    std::string base = fs::canonical(root.path()).string();
    // Only "Readings" is created here. The cache folder itself is left for the render to make,
    // which lets tests check that a refused call made none.
    std::string directory = canonicalFolder(base + "/Readings") + "/Output-0123456789abcdef";
    std::string books = canonicalFolder(base + "/Books");
    std::string output = books + "/Lighthouse.m4a";
    std::shared_ptr<ToneRenderer> renderer = std::make_shared<ToneRenderer>();
    std::shared_ptr<WatchedJoiner> joiner = std::make_shared<WatchedJoiner>();
    // Kept as a member, not a local of run, so that hooks can cancel the render from inside it.
    std::optional<LaunchedTask<ReadingResult>> running;

    // A request that is valid as it stands; tests change single fields to break one rule at a
    // time.
    ReadingRenderCall::Request request(bool resume) const {
        ReadingRenderCall::Request request;
        request.script = threeHeadings();
        request.voiceIdentifier = "espeak:en";
        request.metadata = AudioBookMetadata{"The Lighthouse", "A. Writer", "en", ""};
        request.location = ReadingLocation{directory, output};
        request.resume = resume;
        return request;
    }

    // The call on a pumped executor; `cancelled` stops it before it runs.
    Outcome run(ReadingRenderCall::Request request, bool cancelled = false) {
        Outcome outcome;
        WorkerPool workers;
        // Work queued on this executor waits until it is pumped, which leaves time to cancel the
        // task before its first step.
        const auto main = std::make_shared<ManualExecutor>(workers);
        // Each run gets a new pipeline but shares the renderer and joiner, so hooks and the call
        // count carry over from one run to the next.
        running = launch(main, ReadingRenderCall::render(ReadingPipeline(renderer, joiner, testEnv()),
                                                         std::move(request)));
        if (cancelled) running->cancel();
        const auto finished = [&] { return running->isFinished(); };
        // If the render does not end in time, the test is marked as failed, and the task is
        // cancelled and pumped again so that it can finish while the executor and its workers
        // still exist.
        if (!pumpUntil(*main, finished)) {
            ADD_FAILURE() << "the render did not end";
            running->cancel();
            pumpUntil(*main, finished);
        }
        try {
            // Rethrows whatever ended the render, which the handler below turns into text.
            outcome.result = running->get();
        } catch (...) {
            outcome.error = errorDescription(std::current_exception());
        }
        // The member would outlive the executor and the pool, which are locals of this function,
        // so the task is let go before they are destroyed.
        running.reset();
        return outcome;
    }

    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so names are sorted to be comparable with a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // No join file, removal folder or reservation beside the output, and the
    // directory lock free.
    void expectNothingHeld() const {
        for (const std::string& name : entries(books)) {
            EXPECT_FALSE(name.starts_with(".auren-")) << name;
        }
        // Acquiring throws if the render still holds the lock. The lock taken here is a temporary
        // and is given up at the end of the statement.
        EXPECT_NO_THROW(ReadingDirectoryLock::acquire(testEnv(), directory));
    }
};

std::vector<std::string> chapterTitles(const std::string& path) {
    std::vector<std::string> titles;
    AVFormatContext* context = nullptr;
    // A file that cannot be opened gives a marker instead of an empty list, so a failed comparison
    // shows the cause. Nothing needs closing on this path, as avformat_open_input leaves no
    // context behind when it fails.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) return {"<unreadable>"};
    avformat_find_stream_info(context, nullptr);
    for (unsigned chapter = 0; chapter < context->nb_chapters; ++chapter) {
        const AVDictionaryEntry* title = av_dict_get(context->chapters[chapter]->metadata, "title", nullptr, 0);
        // The title belongs to the context, so it is copied into the list before the context is
        // closed.
        titles.push_back(title ? title->value : "<untitled>");
    }
    avformat_close_input(&context);
    return titles;
}

TEST(ReadingRenderCall, JoinFilesAreNamedByTheShortKeyAndTheRunBesideTheOutput) {
    const UUID run = UUID::random();
    // The ".auren-" prefix is also what expectNothingHeld looks for, so changing it here means
    // changing it there.
    const std::string name = ".auren-join-0123456789abcdef-" + run.uuidString() + ".m4a";
    EXPECT_EQ(ReadingRenderCall::joinFileName("0123456789abcdef", run), name);
    EXPECT_EQ(ReadingRenderCall::joinFile("/Books/Sea/Lighthouse.m4a", "0123456789abcdef", run), "/Books/Sea/" + name);
    // An output directly under the root must not give a path starting with two slashes.
    EXPECT_EQ(ReadingRenderCall::joinFile("/Lighthouse.m4a", "0123456789abcdef", run), "/" + name);
}

TEST(ReadingRenderCall, ARequestThatCannotBeMadeIsRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        // Receives the fixture as well as the request, since some cases need its folder or its
        // renderer.
        std::function<void(ReadingRenderCall::Request&, Reading&)> change;
        // May contain "<books>", because the real folder is known only once the fixture of the
        // case exists.
        std::string error;
    };
    const std::vector<Case> cases{
        {"a web address as the output",
         [](ReadingRenderCall::Request& request, Reading&) {
             request.location.output = "https://example.com/Lighthouse.m4a";
         },
         "Reading locations must be file URLs."},
        {"a relative cache folder",
         [](ReadingRenderCall::Request& request, Reading&) { request.location.workDirectory = "Readings/Output-1"; },
         "Reading locations must be file URLs."},
        {"a relative cache folder resumed",
         [](ReadingRenderCall::Request& request, Reading&) {
             request.location.workDirectory = "Readings/Output-1";
             // Resuming must give the same refusal as a new reading, not an error about a cache
             // folder that cannot be found.
             request.resume = true;
         },
         "Reading locations must be file URLs."},
        {"an audio book of another kind",
         [](ReadingRenderCall::Request& request, Reading& reading) {
             request.location.output = reading.books + "/Lighthouse.m4b";
         },
         "Reading output must be a .m4a file: <books>/Lighthouse.m4b"},
        {"an output without an extension",
         [](ReadingRenderCall::Request& request, Reading& reading) {
             request.location.output = reading.books + "/Lighthouse";
         },
         "Reading output must be a .m4a file: <books>/Lighthouse"},
        {"a script of spaces and blank lines",
         [](ReadingRenderCall::Request& request, Reading&) {
             // The second segment has a heading but only white space as text, so a heading alone
             // does not count as something to read.
             request.script.segments = {{std::nullopt, "   "}, {std::string("Storm"), " \n\n\t "}};
         },
         "Reading source is empty."},
        {"a rate past the range",
         [](ReadingRenderCall::Request& request, Reading&) { request.rate = 1.5F; },
         "Speech rate must be a number from 0.0 to 1.0; 1.5 is not."},
        {"a voice the renderer refuses",
         [](ReadingRenderCall::Request& request, Reading& reading) {
             // The renderer is told to refuse exactly the voice in the request, so its own message
             // must come through unchanged.
             reading.renderer->refusedVoice = request.voiceIdentifier;
         },
         "That voice is not installed."},
        {"a title of white space and zero-width spaces",
         [](ReadingRenderCall::Request& request, Reading&) { request.metadata.title = " \u200B\u200B "; },
         "Reading title has no readable text."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case gets its own folder and renderer, so nothing made by one case can hide or
        // cause a failure in the next.
        Reading reading;
        ReadingRenderCall::Request request = reading.request(false);
        test.change(request, reading);
        std::string error = test.error;
        // Replaces the 7 characters of "<books>" with the real folder.
        if (const std::size_t at = error.find("<books>"); at != std::string::npos) error.replace(at, 7, reading.books);
        EXPECT_EQ(reading.run(std::move(request)).error, error);
        EXPECT_EQ(reading.renderer->calls, 0u);
        // Together with the call count and the empty output folder, this shows that the refusal
        // came before the render wrote or spoke anything.
        EXPECT_FALSE(fs::exists(reading.directory));
        EXPECT_TRUE(reading.entries(reading.books).empty());
    }
}

TEST(ReadingRenderCall, AnOutputExtensionInCapitalsIsAccepted) {
    Reading reading;
    ReadingRenderCall::Request request = reading.request(false);
    request.location.output = reading.books + "/Lighthouse.M4A";
    const Outcome outcome = reading.run(std::move(request));
    ASSERT_TRUE(outcome.result) << outcome.error;
    // The file is published under the name as given, with its capitals kept, and nothing else
    // remains beside it.
    EXPECT_EQ(reading.entries(reading.books), std::vector<std::string>{"Lighthouse.M4A"});
}

TEST(ReadingRenderCall, AThreeHeadingScriptIsPublishedWithThreeChaptersAndFoundFinishedWhenMadeAgain) {
    Reading reading;
    const Outcome made = reading.run(reading.request(false));
    ASSERT_TRUE(made.result) << made.error;
    EXPECT_EQ(made.result->output, reading.output);
    EXPECT_TRUE(made.result->warnings.empty());
    EXPECT_EQ(chapterTitles(reading.output), (std::vector<std::string>{"Storm", "Keeper", "Dawn"}));
    EXPECT_EQ(made.result->manifest.status, ReadingManifest::complete);
    // One call for each part, as each of the three headed sections fits in a single part.
    EXPECT_EQ(reading.renderer->calls, 3u);
    EXPECT_EQ(reading.entries(reading.books), std::vector<std::string>{"Lighthouse.m4a"});
    reading.expectNothingHeld();

    // The caller resumes a reading whose cache folder exists.
    const Outcome again = reading.run(reading.request(true));
    ASSERT_TRUE(again.result) << again.error;
    // The renderer is shared by both runs and its count was not reset, so a total that is still 3
    // means the second run made no calls.
    EXPECT_EQ(reading.renderer->calls, 3u) << "nothing is rendered again";
    EXPECT_EQ(again.result->output, reading.output);
    EXPECT_EQ(again.result->manifest, made.result->manifest);
    EXPECT_EQ(again.result->outputIdentity, made.result->outputIdentity);
    EXPECT_EQ(reading.entries(reading.books), std::vector<std::string>{"Lighthouse.m4a"});
    reading.expectNothingHeld();
}

TEST(ReadingRenderCall, TheJoinFileIsGoneAfterAFailureAndAStop) {
    struct Case {
        const char* name;
        std::function<void(Reading&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a part that cannot be rendered",
         [](Reading& reading) {
             // Part 1 is rendered before this throws, which is why the message says part 2 of 3:
             // calls count from 0, parts from 1.
             reading.renderer->before = [](std::size_t call) {
                 if (call == 1) throw AurenError::unavailable("The voice went away.");
             };
         },
         "Reading stopped at part 2 of 3: The voice went away."},
        {"a join that fails after writing its file",
         [](Reading& reading) {
             reading.joiner->after = [](const fs::path& destination) {
                 // Makes sure there is a join file to remove; without it the later check for
                 // leftovers could pass with nothing to clear away.
                 EXPECT_TRUE(fs::exists(destination));
                 throw AurenError::io("The disk is full.");
             };
         },
         "Reading parts are rendered, but joining them failed: The disk is full."},
        {"a stop once the join file is written",
         [](Reading& reading) {
             // The join itself succeeds here, so the render has to notice the stop afterwards and
             // still publish nothing. The error is the plain cancellation text, with no part
             // number and no mention of joining.
             reading.joiner->after = [&reading](const fs::path& destination) {
                 EXPECT_TRUE(fs::exists(destination));
                 reading.running->cancel();
             };
         },
         errorDescription(std::make_exception_ptr(CancellationError()))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Reading reading;
        test.arrange(reading);
        const Outcome outcome = reading.run(reading.request(false));
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(outcome.error, test.error);
        // A render that ends without a result must not leave a file at the output path.
        EXPECT_FALSE(fs::exists(reading.output));
        reading.expectNothingHeld();
        EXPECT_TRUE(fs::exists(reading.directory + "/manifest.json")) << "the cache folder stays for a resume";
    }
}

TEST(ReadingRenderCall, AReadingStoppedMidwayResumesFromThePartItStoppedAt) {
    Reading reading;
    // The stop comes during the second call, after part 1 is done. The renderer sees it right
    // after the hook and throws, so part 2 writes no audio.
    reading.renderer->before = [&reading](std::size_t call) {
        if (call == 1) reading.running->cancel();
    };
    const Outcome stopped = reading.run(reading.request(false));
    EXPECT_EQ(stopped.error,
              "Reading stopped at part 2 of 3: " + errorDescription(std::make_exception_ptr(CancellationError())));
    reading.expectNothingHeld();

    // The hook must go before the count is reset, or call 1 of the resumed run would cancel it
    // again.
    reading.renderer->before = {};
    reading.renderer->calls = 0;
    const Outcome resumed = reading.run(reading.request(true));
    ASSERT_TRUE(resumed.result) << resumed.error;
    // Part 1 is taken from the cache folder, so 3 - 1 = 2 calls remain.
    EXPECT_EQ(reading.renderer->calls, 2u) << "parts 2 and 3 only";
    EXPECT_EQ(chapterTitles(reading.output), (std::vector<std::string>{"Storm", "Keeper", "Dawn"}));
    reading.expectNothingHeld();
}

TEST(ReadingRenderCall, ACallCancelledBeforeItRunsStopsAfterPlanningWithNothingMade) {
    Reading reading;
    // The stop is requested before the executor is pumped for the first time.
    const Outcome outcome = reading.run(reading.request(false), true);
    // The message has no part number, unlike a stop that comes while a part is being rendered.
    EXPECT_EQ(outcome.error, errorDescription(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(fs::exists(reading.directory));
    EXPECT_TRUE(reading.entries(reading.books).empty());
}

TEST(ReadingRenderCall, AResumeOfANaturalVoiceReadingOfAnotherRevisionIsRefusedBeforeEveryOtherCheck) {
    Reading reading;
    // Failing on the first call is enough to leave a manifest in the cache folder, which the test
    // then edits.
    reading.renderer->before = [](std::size_t) { throw AurenError::unavailable("The voice went away."); };
    ASSERT_FALSE(reading.run(reading.request(false)).result);
    ReadingManifest saved = ReadingManifest::resumable(reading.directory);
    // The saved reading now claims a natural voice and a revision of its own, while the request
    // made below still asks for "espeak:en".
    saved.voiceIdentifier = "pocket:en:alba";
    saved.modelRevision = "0000000000000000000000000000000000000000";
    save(saved, reading.directory + "/manifest.json", testEnv().files);

    ReadingRenderCall::Request request = reading.request(true);
    // The output type and the empty script would each be refused too. Getting the revision message
    // instead proves that this check comes first.
    request.location.output = reading.books + "/Lighthouse.m4b";
    request.script.segments = {{std::nullopt, "  "}};
    const std::string error = reading.run(std::move(request)).error;
    // The voice named here comes from the saved manifest, not from the request.
    EXPECT_TRUE(error.starts_with("This reading was started with Natural \u2014 Alba (English) from another version "
                                  "of the natural voices (0000000000000000000000000000000000000000)"))
        << error;
    // Only the beginning and the end of the message are compared, so the wording in between can
    // change without breaking this test.
    EXPECT_TRUE(error.ends_with("cannot be resumed. Delete it and make it again.")) << error;
}

TEST(ReadingRenderCall, ARefusalOfAnotherRevisionPassesAFolderWithoutAManifest) {
    Reading reading;
    fs::create_directories(reading.directory);
    // The file exists but does not parse, so it holds no revision to compare and the check has to
    // let the folder pass.
    writeFile(reading.directory + "/manifest.json", "not json");
    WorkerPool workers;
    const auto main = std::make_shared<ManualExecutor>(workers);
    // The check is a task as well, so it needs an executor and a pump like a full render. It is
    // declared after both and is therefore destroyed before them.
    auto refusing = launch(main, ReadingRenderCall::refuseAnotherCommit(reading.directory));
    ASSERT_TRUE(pumpUntil(*main, [&] { return refusing.isFinished(); }));
    // An exception from the check would surface here, when the result is taken.
    EXPECT_NO_THROW(refusing.get());
}

}  // namespace ReadingRenderCallTests
}  // namespace auren
