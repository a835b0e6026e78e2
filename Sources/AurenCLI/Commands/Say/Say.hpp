#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Voices/VoiceResolution.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Playback/SpeechPlayback.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class NaturalVoicesCLI;

// murmel say [-o <file>] [-v <name>] [--rate <rate>] [--text-file <file>]
//            [--max-wait <seconds>] [<text> ...]
//
// Speaks a text (the words, a UTF-8 file or standard input) with a system
// voice, the default system voice or a natural voice. Without -o it renders
// "speech.m4a" in a private play folder "auren-say-<UUID>" of the temporary
// folder, plays it in turn with the user's other playbacks (waiting at most
// --max-wait seconds, else skipping it with a note) and removes the folder
// however the run ends; with -o it writes the file, never over an existing
// one, and prints its absolute path. With -o and --parent-pid it is the
// app's helper: the render holds the output's lock while the parent runs,
// and stops, cleaning the parent's scratch folder, once the parent has gone.
// Every word after the first text word is text. Exits 0 when spoken, skipped
// or saved, 1 on a failure, 64 for options it refuses.
class Say final : public Command {
public:
    static constexpr const char* name = "say";
    static constexpr const char* abstract = "Speak text locally, or save speech to an audio file.";
    // The largest text file read.
    static constexpr std::int64_t maximumTextFileBytes = 16'777'216;

    struct Services {
        const SystemEnv* env = nullptr;
        // Read for the temporary folder and AUREN_NATURAL_STATS.
        Environment environment;
        // The descriptor of standard input.
        int input = STDIN_FILENO;
        // What a typed voice means; its natural binding is `natural`'s.
        VoiceResolution::Services voices;
        NaturalVoicesCLI* natural = nullptr;
        // One line on standard output / standard error.
        std::function<void(const std::string&)> out;
        std::function<void(const std::string&)> err;
        // SpeechPlayback::play on the sound server: true when it played.
        std::function<bool(const SpeechPlayback::PlayRequest&)> play;
        // This process's parent (getppid).
        std::function<pid_t()> parentProcess;
        // Where the helpers' output locks are (NaturalOutputLock::folder).
        std::function<std::filesystem::path()> lockFolder;

        // The host's: the process environment, standard input, the system
        // voices and the process's natural-voice binding, the console, the
        // sound server.
        static Services live(const SystemEnv& env);
    };

    // What one run renders with, once the voice is routed: called with the
    // output file and a stop, it returns the written file.
    using RenderStep = std::function<RenderedAudio(const std::filesystem::path& output, std::stop_token stop)>;

    explicit Say(Services services);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

    // The text as read: the file's, the words joined with spaces, or
    // standard input's; the sources' refusals are thrown as they come.
    std::string text() const;

    // The render step of the voice: the natural route for a natural voice,
    // else the system voice (or the default one without --voice).
    RenderStep route(const std::string& text) const;

    // "Skipped speech because it waited longer than <seconds> seconds in
    // the playback queue.", the seconds as a double's shortest text with at
    // least one decimal (10.0, 2.5, 0.0).
    static std::string skippedNote(double maxWait);
    // A double as the standard text of its value: 10.0, 2.5, 0.0, 1e-05.
    static std::string doubleText(double value);

private:
    RenderStep systemStep(const std::string& text, std::optional<std::string> voice) const;
    RenderedAudio save(const RenderStep& step, const std::filesystem::path& output) const;
    void play(const RenderStep& step) const;
    // The scratch folder checked as an existing folder, once a run.
    std::optional<std::filesystem::path> scratch() const;

    Services services_;
    std::vector<std::string> words_;
    std::optional<std::string> output_;
    std::optional<std::string> voice_;
    std::optional<float> rate_;
    std::optional<std::string> textFile_;
    std::optional<std::string> scratchDirectory_;
    std::optional<std::string> fallbackVoice_;
    std::optional<std::string> check_;
    std::optional<std::string> spokenForm_;
    std::optional<std::int32_t> parentPid_;
    double maxWait_ = 10.0;
};

}  // namespace auren
