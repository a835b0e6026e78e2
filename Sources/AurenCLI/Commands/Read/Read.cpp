/*
 * Turns parsed options into one reading. The source is settled on the calling thread; a coroutine
 * on its own serial queue then loads a web article if there is one and renders, while run blocks
 * for the outcome. ReadLaunch connects the signal callback to that coroutine, and the shared
 * ReadProgress carries back what a path or an exception cannot. Only after the work has ended does
 * run turn outcome, failure and signal into output, an error or an exit code.
 */
#include "AurenCLI/Commands/Read/Read.hpp"

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>
#include <utility>

#include "AurenCLI/Commands/Read/ReadArticle.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/ReadText.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenCLI/Voices/SpeechRateOption.hpp"
#include "AurenCLI/Voices/VoiceResolution.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/InterruptCancellation.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/Playback/SpeechPlayback.hpp"

namespace auren {

namespace {

using ReadOutcome = std::optional<std::string>;

// The work's launch, so that a cancellation is never lost, whether it comes
// before the launch or after it.
class ReadLaunch {
public:
    // The task is stored and the flag tested under one lock, so whichever of start and cancel
    // comes second sees what the first left. With cancel first, cancelled_ is already true and the
    // task is cancelled here at once.
    void start(LaunchedTask<ReadOutcome> task) AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        task_ = task;
        if (cancelled_) task.cancel();
    }
    void cancel() AUREN_EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        cancelled_ = true;
        if (task_) task_->cancel();
    }

private:
    Mutex mutex_;
    // A copy of the handle run waits on; empty until start, which is why cancel tests it.
    std::optional<LaunchedTask<ReadOutcome>> task_ AUREN_GUARDED_BY(mutex_);
    bool cancelled_ AUREN_GUARDED_BY(mutex_) = false;
};

// A web article is read inside the work, so that an interrupt while it loads
// ends it like one while the book renders.
Task<ReadOutcome> readCommandWork(ReadSource::PendingSource source, ReadWork::ReadRequest request,
                                  std::shared_ptr<ReadWork::ReadProgress> progress, ReadWork::Services services,
                                  Read::ArticleLoader loadArticle) {
    // The parameters are taken by value and live in the coroutine's frame, so `web`, which points
    // into `source`, stays valid across the co_await.
    if (const auto* web = std::get_if<WebURL>(&source)) {
        // An empty loader matters for web addresses alone; files and standard input are read
        // without one.
        if (!loadArticle) throw AurenError::unavailable("Web articles cannot be read by this build of murmel.");
        ReadSource::LoadedDocument article = co_await loadArticle(*web);
        co_return co_await ReadWork::read(std::move(article), std::move(request), std::move(progress),
                                          std::move(services));
    }
    co_return co_await ReadWork::read(std::get<ReadSource::LoadedDocument>(std::move(source)), std::move(request),
                                      std::move(progress), std::move(services));
}

}  // namespace

// The play and loadArticle callbacks hold `env` by reference, so it must outlive these services
// and a Read made from them. Both start as nullptr and are filled below.
Read::Services Read::Services::live(const SystemEnv& env) {
    Services services{env, processEnvironment(), [] { return readText({}); }, nullptr, nullptr};
    services.loadArticle = [&env](WebURL url) { return ReadArticle::load(std::move(url), &env); };
    services.play = [&env](const std::string& file, double maxWait) {
        SpeechPlayback::PlayRequest request{file, SpeechPlayback::LockRequest{maxWait, {}, {}, env}};
        return SpeechPlayback::play(request);
    };
    return services;
}

std::string Read::discussion() {
    return "Reads .txt, .md, .html, .pdf, .rtf, .rtfd, .docx, .doc, and .odt files, UTF-8 text on stdin (-), or an "
           "https:// web address. Markdown is read as text: headings, emphasis, and links read naturally; code "
           "blocks and images are skipped.\n\n"
           "A web address is loaded in an offscreen web view (no cookies or history are kept) and reduced to its "
           "article with Mozilla Readability: title, byline (the file's author), headings, paragraphs, and list "
           "items. Code blocks, tables, figures, and captions are skipped. Pages behind a sign-in or paywall "
           "usually fail; save their text to a file instead.\n\n"
           "Writes one AAC .m4a (mono, 22.05 kHz, about 32 kbit/s, about 14 MB per hour) named after the "
           "document's title, with a chapter at each heading. It plays in any audio player and in browsers. "
           "Prints the file's path.\n\n"
           "Without --output the file goes in ~/.local/share/Auren/Readings/<UUID>/. Unless --voice says "
           "otherwise, the voice is the natural voice for the text's language once its pack is installed (Alba in "
           "English, Estelle in French; murmel setup --natural-voices), else the best installed system voice; "
           "`murmel voices list` shows each voice's quality. --resume keeps the voice the reading was started "
           "with.\n\n"
           "An interrupted reading continues where it stopped: run the same command with --resume. A reading made "
           "without --output resumes with --output set to its Readings folder. A web page is loaded again; if its "
           "text changed since, the reading is refused.\n\n"
           "While a reading runs, a hidden .auren-output-<hash>.lock file beside --output reserves the file, so a "
           "second reading of it is refused before it renders. It is removed when the reading ends, and one a "
           "killed reading left behind is taken over once that process is gone. If a reading is refused over one "
           "made on another computer or one it cannot remove, the message names the file: delete it when no "
           "reading of that file is running.";
}

Read::Read(Services services) : services_(std::move(services)) {}

void Read::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("source", source_, "An https:// web address, a local file path, or - for UTF-8 text on stdin.")
        ->required()
        ->type_name("<source>");
    // The callback runs when the option is given, so output_ stays empty otherwise. The source
    // step relies on that difference to refuse --resume without --output.
    app.add_option_function<std::string>(
           "-o,--output", [this](const std::string& value) { output_ = value; },
           "A .m4a file path, or an existing directory to write <Title>.m4a in.")
        ->type_name("<output>");
    SpeechRateOption::addVoice(app, voice_);
    SpeechRateOption::addRate(app, rate_);
    app.add_option_function<std::string>(
           "--title", [this](const std::string& value) { title_ = value; },
           "Title for the file name and the audio's metadata, instead of the document's own.")
        ->type_name("<title>");
    app.add_flag("--resume", resume_,
                 "Continue an interrupted reading after verifying its source, settings, and rendered parts.");
    app.add_flag("--chapter-files", chapterFiles_,
                 "Also make one audio file per chapter, with a playlist, in a folder beside the finished file.");
    app.add_flag("--play", play_, "Play the finished file.");
    app.add_flag("--print-text", printText_,
                 "Print the title, voice, output file, chapters, and text that would be read, without rendering.");
}

void Read::validate() {
    // Without this check an unusable --title would not fail: ReadWork::title would pass over it
    // and take the document's own title. An absent option is fine.
    if (title_ && !AudioBookMetadata::usableTitle(title_)) throw ValidationError("--title has no readable text.");
}

ReadWork::ReadRequest Read::request() const {
    // The values go by position, and the last three are all bools, so swapping two would still
    // compile. play_ is left out because run itself plays the file.
    return ReadWork::ReadRequest{output_, voice_, rate_, title_, resume_, printText_, chapterFiles_};
}

void Read::run() {
    const SystemEnv& env = services_.env.get();
    // An error here leaves run directly, while there is still no task to cancel and no handler to
    // restore.
    ReadSource::PendingSource source =
        ReadSource::pending(env, {source_, resume_, output_.has_value(), services_.readInput});
    const ReadWork::ReadRequest made = request();
    // Shared with the coroutine, which sets resumeHint and warned as it goes; both are read after
    // the wait below, even when the work threw.
    const auto progress = std::make_shared<ReadWork::ReadProgress>();

    // The work gets the address of this local. That holds because run stays in this function until
    // running.get() comes back.
    const VoiceResolution voices(VoiceResolution::Services::live(env));
    ReadWork::Services services{&env, services_.environment, &voices, &NaturalVoicesCLI::process()};
    // The work runs on a queue of its own (a web page is loaded by the page
    // reader it starts).
    const std::shared_ptr<Executor> queue =
        std::make_shared<SerialQueue>("ca.tavaro.auren.read", &WorkerPool::current());
    // Declared before `interrupts`, whose callback refers to it, so that it is destroyed after it.
    ReadLaunch launch;
    // From here on the first SIGINT or SIGTERM cancels the work; a second one
    // ends the process at once.
    InterruptCancellation interrupts([] { Console::err(stoppingNotice); }, [&launch] { launch.cancel(); });
    ReadOutcome file;
    std::exception_ptr failure;
    try {
        const LaunchedTask<ReadOutcome> running = auren::launch(
            queue, readCommandWork(std::move(source), made, progress, services, services_.loadArticle));
        // A signal may arrive between the launch and this call; cancel then finds no task and
        // leaves its flag for start to act on.
        launch.start(running);
        file = running.get();
    } catch (...) {
        // Kept instead of thrown on, so that the signal handling is restored before anything is
        // reported.
        failure = std::current_exception();
    }
    interrupts.restore();

    if (!failure) {
        // Success without a file means --print-text, which has already printed its plan; there is
        // nothing to play, so --play has no effect.
        if (!file) return;
        Console::out(*file);
        // The path is already on standard output, so a skipped playback does not hide it. This
        // throw comes before the test of `warned`, so it decides the exit status even if the
        // chapter files failed as well.
        if (play_ && !services_.play(*file, playbackWait)) {
            throw AurenError::incomplete(
                "Playback skipped: another Murmel playback kept it waiting. The reading is saved at " + *file + ".");
        }
        // Tested after playback, so a book without its chapter files is still printed and played
        // before the command reports a partial result.
        if (progress->warned) throw ExitCode(ExitStatus::partial);
        return;
    }
    // Looked at only after a failure: work that finished in spite of a signal counts as a success.
    // With a signal the failure's own text is dropped; SIGINT (2) exits with 130 and SIGTERM (15)
    // with 143.
    if (const std::optional<int> signal = interrupts.signal()) {
        Console::err(progress->resumeHint ? "Reading interrupted. " + *progress->resumeHint : "Reading interrupted.");
        throw ExitCode(128 + *signal);
    }
    // Rethrown here just to look at its type. An incomplete reading gets the hint as a second
    // line; the error thrown inside the first handler is not caught by the catch-all beside it.
    // Other failures pass through both handlers and leave unchanged at the end.
    if (progress->resumeHint) {
        try {
            std::rethrow_exception(failure);
        } catch (const AurenError& error) {
            if (error.kind() == AurenError::Kind::incomplete) {
                throw AurenError::incomplete(std::string(error.what()) + "\n" + *progress->resumeHint);
            }
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace auren
