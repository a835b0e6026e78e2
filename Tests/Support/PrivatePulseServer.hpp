#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.hpp"

extern char** environ;

namespace auren::testsupport {

// A private PulseAudio daemon for one test: its own runtime, state and home
// folders in a fresh temporary folder, a unix socket nobody else uses, a null
// sink as the default sink ("speakers", 48 kHz stereo) and a sine microphone
// as the default source ("sinemic", 440 Hz, amplitude 0.5, 48 kHz mono float).
// No sound card is touched. Many of these may run at once (ctest -j).
//
// A sine microphone is module-sine playing into a null sink of its own
// ("<name>-feed"), whose monitor module-remap-source turns into an ordinary
// source: it runs in real time with a small latency. (module-sine-source
// posts two-second blocks with a fixed two-second latency, which puts the
// first two seconds of any recording in one burst.)
//
// While the object lives, PULSE_SERVER in this process names the daemon, so
// code under test and child processes started afterwards reach it; the
// previous value is restored and the daemon stopped on destruction, also when
// the test failed. Make it on the thread that runs the test: the daemon is
// also ended when that thread goes (a crashed test leaves none behind).
class PrivatePulseServer {
public:
    static constexpr const char* sinkName = "speakers";
    static constexpr const char* sourceName = "sinemic";
    static constexpr double sineFrequency = 440.0;
    static constexpr double sineAmplitude = 0.5;

    struct Options {
        // The sine microphone's feed is kept running in short blocks from the
        // start by a loopback of the server's own into a null sink of its own
        // ("warmth"), as a sound card runs while it is open: a stream opened
        // on the microphone then has its first buffer within a block instead
        // of when the idle feed's two-second block ends. Off, the feed idles
        // as a null sink does, which tests of sources held ready rely on.
        bool runningMicrophone = false;
    };

    PrivatePulseServer() : PrivatePulseServer(Options{}) {}

    explicit PrivatePulseServer(Options options) : options_(options) {
        std::string pattern = "/tmp/auren-pulse-XXXXXX";  // short: a socket path has 108 bytes at most
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        for (const char* name : {"runtime", "home", "state"}) std::filesystem::create_directory(folder_ / name);
        ::chmod((folder_ / "runtime").c_str(), 0700);
        socket_ = (folder_ / "runtime" / "native").string();
        address_ = "unix:" + socket_;
        writeScript();
        try {
            startDaemon();
            waitUntilListening();
        } catch (...) {
            stopDaemon();
            removeFolder();
            throw;
        }
        if (const char* previous = ::getenv("PULSE_SERVER")) previousServer_ = previous;
        ::setenv("PULSE_SERVER", address_.c_str(), 1);
    }

    ~PrivatePulseServer() {
        if (previousServer_) {
            ::setenv("PULSE_SERVER", previousServer_->c_str(), 1);
        } else {
            ::unsetenv("PULSE_SERVER");
        }
        stopDaemon();
        removeFolder();
    }

    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // A server for the rest of the program, never destroyed: code that keeps
    // the server it first reached (Qt's audio does) may use it until the
    // program ends. Its daemon ends with the thread that made it, as every
    // one's does; its folder is removed as the program exits, so that a
    // program of many tests leaves none behind.
    static PrivatePulseServer& forTheProgram() {
        auto* server = new PrivatePulseServer();
        const std::lock_guard lock(programFoldersMutex());
        static const bool removedAtExit = std::atexit(removeProgramFolders) == 0;
        (void)removedAtExit;
        programFolders().push_back(server->folder_);
        return *server;
    }

    // Ends the daemon and starts it again on the same socket, with the
    // devices it started with: as a sound server that crashed and was
    // started again. Every client's connection is lost.
    void restart() {
        stopDaemon();
        std::error_code error;
        std::filesystem::remove(socket_, error);
        startDaemon();
        waitUntilListening();
    }

    // "unix:<socket>", the value of PULSE_SERVER for this daemon.
    const std::string& serverAddress() const noexcept { return address_; }
    // The temporary folder of this daemon (its log is daemon.log inside).
    const std::filesystem::path& folder() const noexcept { return folder_; }
    pid_t daemonPID() const noexcept { return pid_; }

    // Runs pactl against this daemon; its standard output, or an exception
    // naming the command when it fails.
    std::string pactl(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"--server=" + address_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ChildProcess child("/usr/bin/pactl", all);
        child.closeInput();
        const std::string output = child.readAll();
        if (child.wait() != 0) {
            std::string command = "pactl";
            for (const auto& argument : arguments) command += " " + argument;
            throw std::runtime_error(command + " failed: " + output);
        }
        return output;
    }

    // Loads a module and returns its index.
    std::uint32_t loadModule(const std::string& name, const std::vector<std::string>& arguments = {}) const {
        std::vector<std::string> all{"load-module", name};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return static_cast<std::uint32_t>(std::stoul(pactl(all)));
    }
    void unloadModule(std::uint32_t index) const { pactl({"unload-module", std::to_string(index)}); }

    // A further sine microphone; `properties` go into its property list
    // ("device.form_factor=internal" makes it look like a built-in microphone).
    // Returns its modules, for unloadSineSource.
    std::vector<std::uint32_t> loadSineSource(const std::string& name, double frequency,
                                              const std::string& properties = {}) const {
        std::vector<std::uint32_t> modules;
        for (const auto& load : sineSourceModules(name, frequency, properties)) {
            modules.push_back(loadModule(load.module, load.arguments));
        }
        return modules;
    }
    void unloadSineSource(const std::vector<std::uint32_t>& modules) const {
        for (auto module = modules.rbegin(); module != modules.rend(); ++module) unloadModule(*module);
    }
    std::uint32_t loadNullSink(const std::string& name) const {
        return loadModule("module-null-sink", {"sink_name=" + name});
    }
    void setDefaultSource(const std::string& name) const { pactl({"set-default-source", name}); }
    // A microphone "voicemic" (48 kHz mono float), made the default source,
    // that hears whatever plays into the null sink "voice-feed": a test plays
    // speech into that sink to speak into the microphone.
    void addFedMicrophone() const {
        loadModule("module-null-sink", {"sink_name=voice-feed", "rate=48000", "channels=1", "channel_map=mono"});
        loadModule("module-remap-source", {"source_name=voicemic", "master=voice-feed.monitor", "format=float32le",
                                           "rate=48000", "channels=1", "channel_map=mono",
                                           "source_properties=device.description=voicemic"});
        setDefaultSource("voicemic");
    }
    void setDefaultSink(const std::string& name) const { pactl({"set-default-sink", name}); }

    // The lines of `pactl list short <what>` split at tabs.
    std::vector<std::vector<std::string>> listShort(const std::string& what) const {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(pactl({"list", "short", what}));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
            rows.push_back(fields);
        }
        return rows;
    }

    // Writes a WAV file (16-bit) with a sine tone into the daemon's folder.
    std::filesystem::path writeTone(double frequency, double seconds, double amplitude, int channels = 2,
                                    int sampleRate = 48000) const {
        const auto path = folder_ / ("tone-" + std::to_string(toneCounter_++) + ".wav");
        const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
        const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
        std::string bytes = "RIFF";
        auto put32 = [&bytes](std::uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xff));
        };
        auto put16 = [&bytes](std::uint16_t value) {
            bytes.push_back(static_cast<char>(value & 0xff));
            bytes.push_back(static_cast<char>(value >> 8));
        };
        put32(36 + dataBytes);
        bytes += "WAVEfmt ";
        put32(16);
        put16(1);
        put16(static_cast<std::uint16_t>(channels));
        put32(static_cast<std::uint32_t>(sampleRate));
        put32(static_cast<std::uint32_t>(sampleRate * channels * 2));
        put16(static_cast<std::uint16_t>(channels * 2));
        put16(16);
        bytes += "data";
        put32(dataBytes);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            const double value = amplitude * std::sin(2 * M_PI * frequency * frame / sampleRate);
            const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
            for (int channel = 0; channel < channels; ++channel) put16(static_cast<std::uint16_t>(sample));
        }
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A paplay process playing a file into the default sink until it ends or
    // the object is destroyed. `properties` go into its stream's property list
    // ("application.id=org.example.player").
    class Player {
    public:
        Player(const PrivatePulseServer& server, const std::filesystem::path& file,
               const std::vector<std::string>& properties, const std::string& clientName)
            : child_(std::make_unique<ChildProcess>("/usr/bin/paplay", arguments(server, file, properties, clientName))) {
            child_->closeInput();
        }

        // Waits until the file has played to its end (the player leaves once
        // the server has played its stream); the player's exit code.
        int finish() { return child_->wait(); }

    private:
        static std::vector<std::string> arguments(const PrivatePulseServer& server, const std::filesystem::path& file,
                                                  const std::vector<std::string>& properties,
                                                  const std::string& clientName) {
            std::vector<std::string> all{"--server=" + server.serverAddress(), "--client-name=" + clientName};
            for (const auto& property : properties) all.push_back("--property=" + property);
            all.push_back(file.string());
            return all;
        }
        std::unique_ptr<ChildProcess> child_;
    };

    // Starts playing and returns once the player's stream is on the server.
    std::unique_ptr<Player> play(const std::filesystem::path& file, const std::vector<std::string>& properties = {},
                                 const std::string& clientName = "tone-player") const {
        const auto before = listShort("sink-inputs").size();
        auto player = std::make_unique<Player>(*this, file, properties, clientName);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (listShort("sink-inputs").size() <= before) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the player did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return player;
    }

private:
    struct ModuleLoad {
        std::string module;
        std::vector<std::string> arguments;
    };

    static std::vector<ModuleLoad> sineSourceModules(const std::string& name, double frequency,
                                                     const std::string& properties) {
        const std::string feed = name + "-feed";
        std::string sourceProperties = "device.description=" + name;
        if (!properties.empty()) sourceProperties += " " + properties;
        return {{"module-null-sink",
                 {"sink_name=" + feed, "rate=48000", "channels=1", "channel_map=mono",
                  "sink_properties=device.description=" + feed}},
                {"module-sine", {"sink=" + feed, "frequency=" + std::to_string(static_cast<int>(frequency))}},
                {"module-remap-source",
                 {"source_name=" + name, "master=" + feed + ".monitor", "format=float32le", "rate=48000", "channels=1",
                  "channel_map=mono", "source_properties=\"" + sourceProperties + "\""}}};
    }

    void writeScript() const {
        std::ofstream script(folder_ / "daemon.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
               << "load-module module-null-sink sink_name=" << sinkName
               << " rate=48000 sink_properties=device.description=Speakers\n";
        for (const auto& load : sineSourceModules(sourceName, sineFrequency, {})) {
            script << "load-module " << load.module;
            for (const auto& argument : load.arguments) script << " " << argument;
            script << "\n";
        }
        if (options_.runningMicrophone) {
            script << "load-module module-null-sink sink_name=warmth rate=48000 channels=1 channel_map=mono "
                      "sink_properties=device.description=warmth\n"
                   << "load-module module-loopback source=" << sourceName << "-feed.monitor sink=warmth "
                   << "latency_msec=60 source_dont_move=true sink_dont_move=true\n";
        }
        script << "set-default-sink " << sinkName << "\n"
               << "set-default-source " << sourceName << "\n";
    }

    void startDaemon() {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto name = text.substr(0, text.find('='));
            if (name == "XDG_RUNTIME_DIR" || name == "PULSE_RUNTIME_PATH" || name == "HOME" ||
                name == "PULSE_STATE_PATH" || name == "PULSE_SERVER" || name == "XDG_CONFIG_HOME" ||
                name == "DBUS_SESSION_BUS_ADDRESS" || name == "DISPLAY") {
                continue;
            }
            environment.push_back(text);
        }
        environment.push_back("XDG_RUNTIME_DIR=" + (folder_ / "runtime").string());
        environment.push_back("PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string());
        environment.push_back("PULSE_STATE_PATH=" + (folder_ / "state").string());
        environment.push_back("HOME=" + (folder_ / "home").string());
        environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "home" / ".config").string());
        // setpriv ends the daemon with SIGTERM when the thread that started it
        // goes, so a test process that crashes leaves no daemon behind.
        const std::vector<std::string> arguments{
            "/usr/bin/setpriv", "--pdeathsig", "TERM", "/usr/bin/pulseaudio", "-n", "-F", (folder_ / "daemon.pa").string(), "--daemonize=no",
            "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit=yes", "--log-target=stderr",
            "--log-level=notice"};
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        const int log = ::open((folder_ / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, null, 0);
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        posix_spawn_file_actions_adddup2(&actions, log, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(log);
        ::close(null);
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start pulseaudio: " + std::string(std::strerror(spawned)));
        }
    }

    void waitUntilListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("pulseaudio exited at start: " + logText());
            }
            if (socketAccepts()) {
                try {
                    pactl({"info"});
                    return;
                } catch (const std::exception&) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("pulseaudio did not start listening: " + logText());
    }

    bool socketAccepts() const {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(descriptor);
        return connected;
    }

    void stopDaemon() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    void removeFolder() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    // The folders of the servers made for the whole program.
    static std::vector<std::filesystem::path>& programFolders() {
        static auto* folders = new std::vector<std::filesystem::path>();
        return *folders;
    }
    static std::mutex& programFoldersMutex() {
        static auto* mutex = new std::mutex();
        return *mutex;
    }
    static void removeProgramFolders() {
        const std::lock_guard lock(programFoldersMutex());
        for (const std::filesystem::path& folder : programFolders()) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }

    std::string logText() const {
        std::ifstream in(folder_ / "daemon.log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    Options options_;
    std::filesystem::path folder_;
    std::string socket_;
    std::string address_;
    pid_t pid_ = -1;
    std::optional<std::string> previousServer_;
    mutable int toneCounter_ = 0;
};

}  // namespace auren::testsupport
