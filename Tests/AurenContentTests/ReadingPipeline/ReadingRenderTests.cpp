/*
 * Runs whole readings through prepare, render, join and publication against real files in a
 * temporary folder, and checks both the returned result and what is left on disk. Book holds the
 * paths, script, renderer, joiner and hooks of one reading, and its run() can be called again to
 * resume from the manifest the run before saved. The renderer writes short real CAF files instead
 * of speech, so the joined book can be opened and its chapters read. Failures are brought in
 * through the renderer's hook, a failing joiner, the pipeline's hooks or a wrapped write call.
 * Tests change those between runs and compare what the second run repeats with what it keeps.
 */
#include "AurenContent/ReadingPipeline/ReadingRender.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"
#include "AurenContent/ReadingPipeline/ReadingOutputSteps.hpp"
#include "AurenContent/ReadingPipeline/ReadingPrepare.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadingRenderTests {

namespace fs = std::filesystem;
using ExclusivePublisher::FileIdentity;
using testsupport::pumpUntil;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::writeFile;

// Several expectations below spell the ten out, such as "part 5 of 10" and `progress[9]`, so they
// have to change along with this number.
constexpr std::int64_t partCount = 10;

// The folder is created first because fs::canonical fails on a path that does not exist. Canonical
// paths matter here: tests compare them as text, and one compares them with the link target the
// kernel reports for an open descriptor.
std::string canonicalFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return fs::canonical(folder).string();
}

// Ten headed sections, each one part.
ReadingScript tenChapters() {
    ReadingScript script;
    for (int chapter = 1; chapter <= partCount; ++chapter) {
        const std::string title = "Chapter " + std::to_string(chapter);
        // The title is both the segment's heading and the first line of its text. The chapter's
        // number appears in the sentence too, so no two texts are equal.
        script.segments.push_back({title, title + "\n\nThe keeper climbed the stairs " + std::to_string(chapter) +
                                              " times and lit the lamp."});
    }
    return script;
}

// A mono 22050 Hz 16-bit CAF file of a tenth of a second, its tone set by
// `pitch`.
void writeCAF(const std::string& path, double pitch) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT_NE returns from this function only. The caller goes on without a file, though the
    // test is already marked as failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // 2205 frames at 22050 Hz are the tenth of a second that CAFRenderer reports, so the two have
    // to be changed together.
    std::vector<short> samples(2205);
    // The amplitude of 8000 stays well inside the 16-bit range of 32767, so the cast to short
    // cannot overflow.
    for (std::size_t frame = 0; frame < samples.size(); ++frame)
        samples[frame] = static_cast<short>(8000 * std::sin(2 * M_PI * pitch * static_cast<double>(frame) / 22050));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// Speaks each part as a real CAF file and remembers the texts; `before`
// runs first with the number of the call (0, 1, ...) and may throw.
class CAFRenderer final : public ReadingAudioRenderer {
public:
    // Texts of the calls that got past the hook and the cancellation check. Book::run() empties
    // it, so it tells of the latest run only.
    std::vector<std::string> spoken;
    std::function<void(std::size_t call, const ReadingAudioRequest&)> before{};
    // The path the render reports instead of its destination.
    std::optional<std::string> reported{};

    Task<RenderedAudio> render(ReadingAudioRequest request) override {
        // Counted before the hook, so a call that throws has used up its number. The count is not
        // reset between runs: after a run stopped in call 4, the next run begins with call 5.
        const std::size_t call = calls_++;
        // The hook comes before the token is read, so a hook that cancels the run ends this same
        // call, with nothing added to `spoken` and no file written.
        if (before) before(call, request);
        if ((co_await currentToken()).stop_requested()) throw CancellationError();
        spoken.push_back(request.text);
        // The pitch follows the length of the text: 66 characters give 200 + 10 * 66 = 860 Hz.
        // Texts of equal length therefore sound the same.
        writeCAF(request.destination.string(), 200.0 + 10.0 * static_cast<double>(request.text.size()));
        // The audio is at the requested destination even when `reported` is set; only the path
        // told to the pipeline differs.
        co_return RenderedAudio{reported ? fs::path(*reported) : request.destination, 0.1, 2205, 22050};
    }

private:
    std::size_t calls_ = 0;
};

// Stands in for the encoder when a test needs all parts rendered but no book made.
class FailingJoiner final : public ReadingAudioJoiner {
public:
    Task<AudioBookSummary> join(std::vector<AudioBookPart>, AudioBookMetadata, fs::path) override {
        throw AurenError::io("The encoder ran out of room.");
        // Not reached, but the co_return is what makes this function a coroutine, so the error
        // comes out of the awaited task rather than out of the call to join().
        co_return AudioBookSummary{};
    }
};

// How one run ended.
struct Outcome {
    // Set when the render returned normally. Otherwise it is empty and `error` holds the
    // description of what was thrown, which is why tests print `error` when they assert on
    // `result`.
    std::optional<ReadingResult> result;
    std::string error;
};

// A reading of ten chapters from a cache folder under Readings to
// Books/Lighthouse.m4a, with what its runs told.
struct Book {
    // The members below are initialised in the order they are declared and build on one another,
    // so this order must stay. Being first, the folder is also destroyed last.
    TemporaryFolder root;
    std::string base = fs::canonical(root.path()).string();
    // Only the Readings folder is created here. The reading's own directory is just a name until a
    // run makes it.
    std::string directory = canonicalFolder(base + "/Readings") + "/Output-0123456789abcdef";
    std::string books = canonicalFolder(base + "/Books");
    std::string output = books + "/Lighthouse.m4a";
    std::string manifestFile = directory + "/manifest.json";
    ReadingScript script = tenChapters();
    std::shared_ptr<CAFRenderer> renderer = std::make_shared<CAFRenderer>();
    // Held by its base type so that a test can put a failing joiner in its place and bring the
    // real one back for the next run.
    std::shared_ptr<ReadingAudioJoiner> joiner = std::make_shared<AudioBookJoiner>(testEnv());
    // Handed to a new pipeline at each run(), so a test sets or clears hooks between runs.
    ReadingPipeline::Hooks hooks{};
    std::vector<ReadingRenderProgress> progress;
    std::vector<ReadingMadePart> made;
    // The running render, for a renderer that stops it.
    std::optional<LaunchedTask<ReadingResult>> running;

    // Built anew for each run from the same script, voice and metadata, so a second run asks for
    // the same reading and differs in `resume` and in the run's own identifier.
    ReadingPrepare::Request request(bool resume) const {
        ReadingPrepare::Request request;
        request.directory = directory;
        request.output = output;
        request.resume = resume;
        request.text = script.text();
        // Planned with the same limit that run() uses to split the script for the render, so that
        // the expected plan and the parts handed over describe the same pieces.
        request.expected = ReadingPipeline::plan(script.parts(ReadingPipeline::defaultMaxPartUTF16Units));
        request.voiceIdentifier = "espeak:en";
        request.metadata = AudioBookMetadata{"The Lighthouse", "A. Writer", "en", ""};
        return request;
    }

    // prepare, the render on a pumped executor, then the release, as a
    // render call does.
    Outcome run(bool resume, const SystemEnv& env = testEnv()) {
        // The records are emptied first, so after a second run they show only what that run did.
        // This is how tests tell kept parts from parts made again.
        progress.clear();
        made.clear();
        renderer->spoken.clear();
        // Kept in a variable because the identifier of this one request also goes into the name of
        // the temporary file below; a second call to request() would not be the same run.
        const ReadingPrepare::Request prepareRequest = request(resume);
        // Called outside the try block below, so an error thrown by prepare leaves run() itself.
        // What tests read in `error` was thrown by the render.
        std::optional<ReadingPrepare::Prepared> prepared = ReadingPrepare::prepare(env, prepareRequest);
        // The join file lies in the same folder as the output, which keeps the rename into place
        // within one file system. Its prefix is one of those expectNothingHeld() looks for.
        const std::string temporary =
            books + "/.auren-join-" + prepared->key + "-" + prepareRequest.run.uuidString() + ".m4a";
        ReadingRender::Request renderRequest{*prepared,
                                             script.parts(ReadingPipeline::defaultMaxPartUTF16Units),
                                             prepareRequest.voiceIdentifier,
                                             std::nullopt,
                                             prepareRequest.metadata,
                                             ReadingLocation{directory, output},
                                             manifestFile,
                                             temporary,
                                             [this](const ReadingRenderProgress& step) { progress.push_back(step); },
                                             [this](const ReadingMadePart& part) { made.push_back(part); }};
        Outcome outcome;
        {
            // The pool is declared before the executor that uses it, so it is destroyed after it.
            // The task handle is reset at the end of the block, while both still exist.
            WorkerPool workers;
            const auto main = std::make_shared<ManualExecutor>(workers);
            // Stored in the member rather than a local so that hooks called during the render can
            // reach it through `running->cancel()`. They may use it only while this block is
            // pumping.
            running = launch(main, ReadingRender::renderPrepared(ReadingPipeline(renderer, joiner, hooks, env),
                                                                 std::move(renderRequest)));
            const auto finished = [&] { return running->isFinished(); };
            // A render that hangs is reported as a failure, then cancelled and pumped once more to
            // let it end before get() is called.
            if (!pumpUntil(*main, finished)) {
                ADD_FAILURE() << "the render did not end";
                running->cancel();
                pumpUntil(*main, finished);
            }
            // Release and reset come before get(), which may throw, so a failed run gives back its
            // files and lock just as a successful one does.
            ReadingOutputSteps::release(env, *prepared, temporary);
            prepared.reset();
            try {
                outcome.result = running->get();
            } catch (...) {
                outcome.error = errorDescription(std::current_exception());
            }
            running.reset();
        }
        return outcome;
    }

    // Reads the manifest from disk each time, so it shows what a later run would find and not what
    // the last run held in memory.
    ReadingManifest saved() const { return ReadingManifest::resumable(directory); }

    std::vector<std::string> booksEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(books)) names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no particular order; sorting lets tests compare
        // the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // What every run leaves: no join file or removal folder, no reservation
    // beside the output, the directory lock free.
    void expectNothingHeld() const {
        // Looks at names only, so it holds whether or not the book itself was published.
        for (const std::string& name : booksEntries()) {
            EXPECT_FALSE(name.starts_with(".auren-join-")) << name;
            EXPECT_FALSE(name.starts_with(".auren-delete-")) << name;
            EXPECT_FALSE(name.starts_with(".auren-output-")) << name;
        }
        // The lock is tested by taking it: a run that still held it would make acquire throw.
        EXPECT_NO_THROW(ReadingDirectoryLock::acquire(testEnv(), directory));
    }

    std::vector<std::int64_t> madeIndices() const {
        std::vector<std::int64_t> indices;
        for (const ReadingMadePart& part : made) indices.push_back(part.index);
        return indices;
    }
};

// Half open, as the indices of parts are: range(0, 10) gives 0 to 9, and equal bounds give an
// empty list.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> values;
    for (std::int64_t value = from; value < to; ++value) values.push_back(value);
    return values;
}

// The chapter titles libavformat reads from the audio book.
std::vector<std::string> chapterTitles(const std::string& path) {
    std::vector<std::string> titles;
    // Must start as null for libavformat to allocate the context itself. When opening fails there
    // is nothing to close, so the early return leaks nothing.
    AVFormatContext* context = nullptr;
    // A file that cannot be opened gives one marker title, so the comparison with the expected
    // titles fails with a readable message.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) return {"<unreadable>"};
    avformat_find_stream_info(context, nullptr);
    for (unsigned chapter = 0; chapter < context->nb_chapters; ++chapter) {
        const AVDictionaryEntry* title = av_dict_get(context->chapters[chapter]->metadata, "title", nullptr, 0);
        titles.push_back(title ? title->value : "<untitled>");
    }
    avformat_close_input(&context);
    return titles;
}

// Has to produce the same titles as tenChapters(), since tests compare it with what is read back
// from the finished file.
std::vector<std::string> tenTitles() {
    std::vector<std::string> titles;
    for (int chapter = 1; chapter <= partCount; ++chapter) titles.push_back("Chapter " + std::to_string(chapter));
    return titles;
}

// The plain case, which the other tests vary. It follows one uninterrupted run through the result,
// the book, the saved manifest, the removal of the parts folder and the two callbacks.
TEST(ReadingRender, TenPartsBecomeOneBookWithAChapterPerHeadingAndNothingLeftBehind) {
    Book book;
    const Outcome outcome = book.run(false);
    ASSERT_TRUE(outcome.result) << outcome.error;
    const ReadingResult& result = *outcome.result;

    EXPECT_EQ(result.output, book.output);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.outputIdentity, FileIdentity::lookup(book.output));
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
    EXPECT_EQ(book.booksEntries(), std::vector<std::string>{"Lighthouse.m4a"});

    const ReadingManifest manifest = book.saved();
    EXPECT_EQ(manifest, result.manifest);
    EXPECT_EQ(manifest.status, ReadingManifest::complete);
    // The claim on the output is recorded only while a copy is under way, so a complete manifest
    // carries none.
    EXPECT_FALSE(manifest.publishing);
    EXPECT_EQ(manifest.outputSHA256, ReadingFileIO::fileSHA256(book.output, [] { return false; }));
    EXPECT_EQ(manifest.outputSize, static_cast<std::int64_t>(fs::file_size(book.output)));
    ASSERT_EQ(manifest.chapters.size(), static_cast<std::size_t>(partCount));
    EXPECT_EQ(manifest.chapters[1].title, "Chapter 2");
    ASSERT_EQ(manifest.parts.size(), static_cast<std::size_t>(partCount));
    for (const ReadingPart& part : manifest.parts) {
        EXPECT_EQ(part.status, ReadingPart::complete);
        EXPECT_TRUE(part.audioSHA256);
        // Compared exactly: the renderer reports the literal 0.1, and the value has to come
        // through saving and loading unchanged.
        EXPECT_EQ(part.duration, 0.1);
    }
    EXPECT_FALSE(fs::exists(book.directory + "/parts"));

    EXPECT_EQ(book.madeIndices(), range(0, partCount));
    EXPECT_EQ(book.made[0].silenceBefore, 0.0);
    EXPECT_EQ(book.made[1].silenceBefore, 1.0);
    // Indices count from zero and file names from one, so `made[3]` is part0004. The path is what
    // was announced during the run; the file is gone by now.
    EXPECT_EQ(book.made[3].audio, book.directory + "/parts/part0004.caf");
    EXPECT_EQ(book.made[3].total, partCount);
    // Ten rendering steps and one joining step make eleven. Rendering steps count from one, so
    // `progress[9]` is part 10.
    ASSERT_EQ(book.progress.size(), static_cast<std::size_t>(partCount + 1));
    EXPECT_EQ(book.progress.front(), ReadingRenderProgress::rendering(1, partCount));
    EXPECT_EQ(book.progress[9], ReadingRenderProgress::rendering(10, partCount));
    EXPECT_EQ(book.progress.back(), ReadingRenderProgress::joining(partCount));
    book.expectNothingHeld();
}

TEST(ReadingRender, AReadingStoppedAtPartFiveKeepsItsFirstFourPartsAndIsFinishedWhenRunAgain) {
    Book book;
    // Call 4 is the fifth part. The hook cancels the run, and the renderer sees this in the same
    // call, before it writes anything.
    book.renderer->before = [&book](std::size_t call, const ReadingAudioRequest&) {
        if (call == 4) book.running->cancel();
    };
    const Outcome stopped = book.run(false);
    EXPECT_EQ(stopped.error,
              "Reading stopped at part 5 of 10: " + errorDescription(std::make_exception_ptr(CancellationError())));
    const ReadingManifest manifest = book.saved();
    EXPECT_EQ(manifest.status, ReadingManifest::incomplete);
    // Positions 0 to 3 were recorded before the stop and stay complete; the interrupted part and
    // those after it go back to disk as pending.
    for (std::size_t position = 0; position < manifest.parts.size(); ++position)
        EXPECT_EQ(manifest.parts[position].status, position < 4 ? ReadingPart::complete : ReadingPart::pending)
            << position;
    EXPECT_FALSE(fs::exists(book.output));
    book.expectNothingHeld();

    book.renderer->before = {};
    const Outcome finished = book.run(true);
    ASSERT_TRUE(finished.result) << finished.error;
    // Four kept parts leave 10 - 4 = 6 to speak. All ten are still announced through `made`, while
    // progress starts at part 5, so kept parts cause no rendering step.
    EXPECT_EQ(book.renderer->spoken.size(), 6u) << "only parts 5 to 10 are spoken again";
    EXPECT_EQ(book.madeIndices(), range(0, partCount)) << "the kept parts are announced first";
    EXPECT_EQ(book.progress.front(), ReadingRenderProgress::rendering(5, partCount));
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
    book.expectNothingHeld();
}

// The audio is really written to the requested place and only the reported path is wrong. This
// shows that the path itself is checked, and that such a part is neither recorded as complete nor
// announced.
TEST(ReadingRender, ARendererThatWritesElsewhereStopsTheReadingAtThatPart) {
    Book book;
    book.renderer->reported = book.base + "/elsewhere.caf";
    const Outcome outcome = book.run(false);
    EXPECT_EQ(outcome.error, "Reading stopped at part 1 of 10: Speech renderer returned an unexpected part path.");
    const ReadingManifest manifest = book.saved();
    EXPECT_EQ(manifest.status, ReadingManifest::incomplete);
    EXPECT_EQ(manifest.parts[0].status, ReadingPart::pending);
    EXPECT_TRUE(book.made.empty());
    book.expectNothingHeld();
}

TEST(ReadingRender, APartFileChangedAfterItWasRecordedIsSetAsideAndMadeAgain) {
    Book book;
    // Call 3 is the fourth part, so parts 1 to 3 are on disk and recorded when the run fails.
    book.renderer->before = [](std::size_t call, const ReadingAudioRequest&) {
        if (call == 3) throw AurenError::unavailable("The voice went away.");
    };
    EXPECT_EQ(book.run(false).error, "Reading stopped at part 4 of 10: The voice went away.");
    const std::string first = book.directory + "/parts/part0001.caf";
    writeFile(first, "edited by someone");

    std::vector<std::string> setAside;
    // The parts folder is gone once a run succeeds, so the renamed file has to be looked for
    // during the run, at the moment part 1 is asked for again. Name and content are joined with
    // "=" to check both in one string.
    book.renderer->before = [&](std::size_t, const ReadingAudioRequest& request) {
        if (request.destination != first) return;
        for (const auto& entry : fs::directory_iterator(book.directory + "/parts")) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".invalid-")) setAside.push_back(name + "=" + readFile(entry.path()));
        }
    };
    const Outcome outcome = book.run(true);
    ASSERT_TRUE(outcome.result) << outcome.error;
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_TRUE(setAside[0].ends_with("-part0001.caf=edited by someone")) << setAside[0];
    // The prefix takes 9 characters, the identifier 36, and the rest 31, so the whole entry is 76
    // long. Together with the check of the ending this leaves exactly 36 characters in the middle.
    EXPECT_EQ(setAside[0].size(),
              std::string(".invalid-").size() + 36 + std::string("-part0001.caf=edited by someone").size());
    // Part 1 and the seven parts from 4 to 10 make eight. Parts 2 and 3 still match their records
    // and are kept.
    EXPECT_EQ(book.renderer->spoken.size(), 8u) << "part 1 and parts 4 to 10";
    EXPECT_EQ(book.progress.front(), ReadingRenderProgress::rendering(1, partCount));
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
}

// Parts are recorded on their own, apart from the reading's status: after the failed join each is
// complete while the reading is not. The next run therefore speaks nothing, and joining is its
// only progress step.
TEST(ReadingRender, AFailedJoinKeepsThePartsAndTheNextRunOnlyJoins) {
    Book book;
    book.joiner = std::make_shared<FailingJoiner>();
    const Outcome failed = book.run(false);
    EXPECT_EQ(failed.error, "Reading parts are rendered, but joining them failed: The encoder ran out of room.");
    const ReadingManifest manifest = book.saved();
    EXPECT_EQ(manifest.status, ReadingManifest::incomplete);
    for (const ReadingPart& part : manifest.parts) EXPECT_EQ(part.status, ReadingPart::complete);
    EXPECT_FALSE(fs::exists(book.output));
    book.expectNothingHeld();

    book.joiner = std::make_shared<AudioBookJoiner>(testEnv());
    const Outcome joined = book.run(true);
    ASSERT_TRUE(joined.result) << joined.error;
    EXPECT_TRUE(book.renderer->spoken.empty());
    EXPECT_EQ(book.progress, std::vector<ReadingRenderProgress>{ReadingRenderProgress::joining(partCount)});
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
    book.expectNothingHeld();
}

// The publication's rename answering `error`, as another volume or a file
// system without exclusive renames does.
ReadingPipeline::ExclusiveRename refusingRename(int error, std::function<void()> meanwhile = {}) {
    // `meanwhile` runs at the point where the rename would have happened, which lets a test change
    // the folder between the refusal and the copy that follows.
    return [error, meanwhile = std::move(meanwhile)](const std::string&, const std::string&) {
        if (meanwhile) meanwhile();
        // Set last, because file calls made by `meanwhile` could change errno and the caller would
        // then see the wrong reason.
        errno = error;
        return -1;
    };
}

// Wraps the write call to catch the moment the copy begins. By then the manifest on disk must
// already name the new file and its expected hash, so that a run cut off in the middle of the copy
// leaves a record of whose file it is.
TEST(ReadingRender, WhereTheOutputCannotBeRenamedIntoPlaceItIsCopiedExclusivelyAndRecordedBeforeItsFirstByte) {
    for (const int error : {EXDEV, EINVAL}) {
        SCOPED_TRACE(error);
        // A new book for each error, so the second case does not find the output or manifest of
        // the first.
        Book book;
        book.hooks.exclusiveRename = refusingRename(error);
        // The manifest on disk and the output's size when the first byte
        // is written to the output.
        std::optional<ReadingManifest> atFirstByte;
        std::optional<std::uintmax_t> sizeAtFirstByte;
        SystemEnv env = SystemEnv::system();
        env.files.write = [&](int descriptor, const void* bytes, std::size_t count) {
            std::error_code failed;
            // Linux shows the path of an open descriptor as a link under /proc. The comparison
            // below relies on the output's path being canonical.
            const fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), failed);
            // Taken once, at the first write that goes to the output; writes to other files pass
            // straight through.
            if (!atFirstByte && !failed && file == book.output) {
                atFirstByte = book.saved();
                sizeAtFirstByte = fs::file_size(book.output);
            }
            return ::write(descriptor, bytes, count);
        };
        const Outcome outcome = book.run(false, env);
        ASSERT_TRUE(outcome.result) << outcome.error;
        ASSERT_TRUE(atFirstByte);
        // The size is read before the bytes are handed on, so the file exists but is still empty.
        EXPECT_EQ(sizeAtFirstByte, 0u);
        // The identity saved before the copy must be that of the file now at the output, which
        // shows that the bytes went into the claimed file and not into a replacement.
        EXPECT_EQ(atFirstByte->publishing, FileIdentity::lookup(book.output));
        EXPECT_EQ(atFirstByte->outputSHA256, ReadingFileIO::fileSHA256(book.output, [] { return false; }));
        EXPECT_EQ(outcome.result->outputIdentity, FileIdentity::lookup(book.output));
        const ReadingManifest manifest = book.saved();
        EXPECT_EQ(manifest.status, ReadingManifest::complete);
        EXPECT_FALSE(manifest.publishing);
        EXPECT_EQ(chapterTitles(book.output), tenTitles());
        EXPECT_EQ(book.booksEntries(), std::vector<std::string>{"Lighthouse.m4a"});
        book.expectNothingHeld();
    }
}

TEST(ReadingRender, AFileThatAppearsAtTheOutputBeforeTheCopyIsNeverOverwritten) {
    Book book;
    // The other file appears after the rename was refused and before the copy opens the output,
    // the gap that an earlier check for an existing file could not cover.
    book.hooks.exclusiveRename = refusingRename(EXDEV, [&book] { writeFile(book.output, "someone else's book"); });
    const Outcome outcome = book.run(false);
    EXPECT_EQ(outcome.error, "Reading output already exists and is not this reading: " + book.output);
    EXPECT_EQ(readFile(book.output), "someone else's book");
    const ReadingManifest manifest = book.saved();
    // With the claim, hash and size all absent, a later run has no ground to take the other file
    // for its own. The parts stay complete and need no new rendering.
    EXPECT_FALSE(manifest.publishing);
    EXPECT_FALSE(manifest.outputSHA256);
    EXPECT_FALSE(manifest.outputSize);
    for (const ReadingPart& part : manifest.parts) EXPECT_EQ(part.status, ReadingPart::complete);
    EXPECT_EQ(book.booksEntries(), std::vector<std::string>{"Lighthouse.m4a"});
    book.expectNothingHeld();
}

TEST(ReadingRender, ACopyWhoseClaimCannotBeSavedLeavesNoFileAtTheOutput) {
    Book book;
    book.hooks.exclusiveRename = refusingRename(EXDEV);
    // Lets the ordinary saves through and fails the one that records the claim. The output has
    // been created by then, so the run has to remove it again.
    book.hooks.saveFault = [](const ReadingManifest& manifest) {
        if (manifest.publishing) throw AurenError::io("Could not save reading metadata: the disk is full.");
    };
    const Outcome outcome = book.run(false);
    EXPECT_EQ(outcome.error, "Could not save reading metadata: the disk is full.");
    EXPECT_FALSE(fs::exists(book.output));
    // The refused save did not reach the disk, so the manifest read here is the one from before
    // the claim.
    const ReadingManifest manifest = book.saved();
    EXPECT_FALSE(manifest.publishing);
    EXPECT_FALSE(manifest.outputSHA256);
    EXPECT_EQ(book.booksEntries(), std::vector<std::string>{});
    book.expectNothingHeld();
}

TEST(ReadingRender, AStopOnceTheBookIsInPlaceStillFinishesTheReading) {
    Book book;
    // Cancels just before the real rename, so the stop is already pending when the book gets into
    // place. Past that point the run must go on to save the complete status and remove the parts.
    book.hooks.exclusiveRename = [&book](const std::string& source, const std::string& destination) {
        book.running->cancel();
        return static_cast<std::int32_t>(ExclusivePublisher::systemExclusiveRename(source, destination, testEnv()));
    };
    const Outcome outcome = book.run(false);
    ASSERT_TRUE(outcome.result) << outcome.error;
    EXPECT_EQ(book.saved().status, ReadingManifest::complete);
    EXPECT_FALSE(fs::exists(book.directory + "/parts"));
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
    book.expectNothingHeld();
}

// Refuses the save that marks the reading complete.
void refuseCompleteSaves(Book& book) {
    // Earlier saves still pass, so the disk keeps the last incomplete manifest. The hook stays in
    // force for later runs until the test clears it.
    book.hooks.saveFault = [](const ReadingManifest& manifest) {
        if (manifest.status == ReadingManifest::complete)
            throw AurenError::io("Could not save reading metadata: the disk is full.");
    };
}

TEST(ReadingRender, AnOutputThatCouldNotBeMarkedCompleteIsAWarningAndIsFinishedOnTheNextRun) {
    Book book;
    refuseCompleteSaves(book);
    const Outcome warned = book.run(false);
    ASSERT_TRUE(warned.result) << warned.error;
    EXPECT_EQ(warned.result->warnings,
              std::vector<std::string>{"The reading was saved to " + book.output + ", but its cache at " +
                                       book.directory + " could not be marked complete: Could not save reading "
                                       "metadata: the disk is full."});
    // The result and the disk differ on purpose here: the returned manifest says complete, while
    // the saved one still says incomplete because its last save was refused.
    EXPECT_EQ(warned.result->manifest.status, ReadingManifest::complete);
    EXPECT_EQ(book.saved().status, ReadingManifest::incomplete);
    EXPECT_FALSE(fs::exists(book.directory + "/parts"));

    book.hooks.saveFault = {};
    // Kept to show that the second run leaves the book's bytes alone. With its parts folder gone,
    // the reading can only be finished by recognising the published file.
    const std::string published = readFile(book.output);
    const Outcome finished = book.run(true);
    ASSERT_TRUE(finished.result) << finished.error;
    EXPECT_TRUE(finished.result->warnings.empty());
    // No progress and no announced part: the second run neither renders nor joins, it only marks
    // the reading complete.
    EXPECT_TRUE(book.progress.empty());
    EXPECT_TRUE(book.made.empty());
    EXPECT_EQ(book.saved().status, ReadingManifest::complete);
    EXPECT_EQ(readFile(book.output), published);
    book.expectNothingHeld();
}

TEST(ReadingRender, APublishedBookThatWentAwayIsJoinedAgainFromTheKeptParts) {
    Book book;
    refuseCompleteSaves(book);
    // Keeps the parts on disk after publication. Without this they would be removed, and the
    // second run would have to speak them all again.
    book.hooks.removeParts = [](const std::string&) {};
    ASSERT_TRUE(book.run(false).result);
    // The case needs a manifest that remembers a published book; otherwise removing the output
    // below would test nothing more than a failed join.
    ASSERT_TRUE(book.saved().outputSHA256);
    fs::remove(book.output);

    book.hooks = {};
    const Outcome outcome = book.run(true);
    ASSERT_TRUE(outcome.result) << outcome.error;
    EXPECT_TRUE(book.renderer->spoken.empty());
    EXPECT_EQ(book.progress, std::vector<ReadingRenderProgress>{ReadingRenderProgress::joining(partCount)});
    EXPECT_EQ(book.madeIndices(), range(0, partCount));
    EXPECT_EQ(chapterTitles(book.output), tenTitles());
    book.expectNothingHeld();
}

TEST(ReadingRender, ACopiedOutputEditedBeforeTheReadingWasFinishedIsLeftThere) {
    Book book;
    // The copy path is used because it records the file's identity in `publishing`, and the
    // refused last save keeps that record on disk.
    book.hooks.exclusiveRename = refusingRename(EXDEV);
    refuseCompleteSaves(book);
    const Outcome warned = book.run(false);
    ASSERT_TRUE(warned.result) << warned.error;
    ASSERT_EQ(warned.result->warnings.size(), 1u);
    EXPECT_TRUE(book.saved().publishing) << "the copy stays recorded";

    book.hooks.saveFault = {};
    {
        // Appending changes the content but keeps the same file, so its identity still matches the
        // record while its hash no longer does. Writing a new file in its place would be a
        // different case.
        std::FILE* file = std::fopen(book.output.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("an edit", file);
        std::fclose(file);
    }
    const std::string edited = readFile(book.output);
    const Outcome refused = book.run(true);
    EXPECT_EQ(refused.error, "A file is at " + book.output +
                                 " that may be this reading's, finished and changed since; it is left there. Move it "
                                 "away or remove it, then try again.");
    EXPECT_EQ(readFile(book.output), edited);
    // The refusal changes nothing: both the edited file and the record of it stay, so trying again
    // without moving the file gives the same answer.
    EXPECT_TRUE(book.saved().publishing);
    book.expectNothingHeld();
}

}  // namespace ReadingRenderTests
}  // namespace auren
