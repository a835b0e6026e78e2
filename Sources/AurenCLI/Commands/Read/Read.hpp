#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Commands/Read/ReadSource.hpp"
#include "AurenCLI/Commands/Read/ReadWork.hpp"
#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel read <source> [-o <path>] [-v <name>] [--rate <rate>] [--title <title>]
//     [--resume] [--chapter-files] [--play] [--print-text]
//
// A document, UTF-8 text on standard input ("-") or an https article made
// one spoken .m4a audio book with a chapter at each heading (ReadWork). The
// source is checked and read first, with the default signal handling; the
// work then runs with interrupts turned into a cancellation: the first
// SIGINT or SIGTERM prints "Stopping… (press Ctrl-C again to quit at
// once)", the work ends at its next cancellation point and the command
// prints "Reading interrupted." (with how to resume once the reading's place
// is known) and exits 128 + the signal; a second signal ends the process at
// once. The finished file's path goes to standard output; exit 3 when its
// chapter files could not be made, 1 for any error (a skipped playback too).
class Read final : public Command {
public:
    static constexpr const char* name = "read";
    static constexpr const char* abstract = "Read a document or a web article aloud into one .m4a audio file.";

    static std::string discussion();

    // The longest wait for another playback with --play, in seconds.
    static constexpr double playbackWait = 10;

    static constexpr const char* stoppingNotice = "Stopping\u2026 (press Ctrl-C again to quit at once)";

    using ArticleLoader = std::function<Task<ReadSource::LoadedDocument>(WebURL)>;

    // What the command runs on besides its work's own defaults.
    struct Services {
        std::reference_wrapper<const SystemEnv> env;
        Environment environment;
        // Standard input's text for "-".
        std::function<std::string()> readInput;
        // Plays the finished file; false when another playback kept it
        // waiting past the wait.
        std::function<bool(const std::string& file, double maxWait)> play;
        // Reads an https article inside the work; none: web addresses are
        // refused.
        ArticleLoader loadArticle;

        // The host, the process environment, readText and SpeechPlayback.
        static Services live(const SystemEnv& env);
    };

    explicit Read(Services services);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    ReadWork::ReadRequest request() const;
    Services services_;
    std::string source_;
    std::optional<std::string> output_;
    std::optional<std::string> voice_;
    std::optional<float> rate_;
    std::optional<std::string> title_;
    bool resume_ = false;
    bool chapterFiles_ = false;
    bool play_ = false;
    bool printText_ = false;
};

}  // namespace auren
