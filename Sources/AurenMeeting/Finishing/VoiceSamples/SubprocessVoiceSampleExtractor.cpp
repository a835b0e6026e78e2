/*
 * Computes voice embeddings by running the command-line tool as a child process. turnEmbeddings
 * checks the turn IDs, lets run carry the turn list in and the JSON out, and then judges exit
 * code, readability and schema version in that order. The turn list and the error output travel
 * through files, so the output pipe is the one stream that must be drained while the child works.
 * In run the order of steps matters: the parent closes its write end before reading, and the child
 * is reaped only once no stop request can signal it any more.
 */
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <cmath>
#include <set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren {

namespace {

// Built on first use, and once only even when calls run side by side.
const Log& subprocessExtractorLog() {
    static const Log instance("profiles");
    return instance;
}

// A number of a span, as a whole: nothing for an empty text or one with
// anything after the number.
std::optional<double> spanNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    // The number is read independently of the locale, and neither a leading space nor a plus sign
    // is accepted. "inf" and "nan" do read as numbers here, so the caller has to check for them.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The turn list has one entry per line, so an ID with a line break would fall apart into two
// entries.
bool unfitTurnID(const std::string& id) {
    return id.empty() ||
           Scalars::any(id, [](char32_t c) { return c == U',' || c == U'@' || Unicode::isNewline(c); });
}

AurenError turnFileFailure(int errorNumber) {
    return AurenError::io("Cannot pass the turns to the murmel tool: " + systemReason(errorNumber) + ".");
}

// The last 4096 bytes of an open file.
std::string fileTail(int fd) {
    // A file of 10,000 bytes is read from offset 5,904, one of 100 bytes from 0. The text may
    // therefore begin in the middle of a line, which is enough for a caller that wants the last
    // line.
    constexpr off_t tail = 4096;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {};
    const off_t from = status.st_size > tail ? status.st_size - tail : 0;
    std::string bytes(static_cast<std::size_t>(status.st_size - from), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread takes its own offset, so the position at which the child left the shared
        // descriptor does not matter.
        const ssize_t count = ::pread(fd, bytes.data() + done, bytes.size() - done, from + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    // Cuts off the zero bytes that were reserved but not filled when reading ended early.
    bytes.resize(done);
    return bytes;
}

}  // namespace

SubprocessVoiceSampleExtractor::SubprocessVoiceSampleExtractor(std::filesystem::path executable,
                                                               std::filesystem::path temporaryDirectory,
                                                               const SystemEnv& env)
    : executable_(std::move(executable)), temporaryDirectory_(std::move(temporaryDirectory)), env_(env) {}

std::vector<TurnEmbedding> SubprocessVoiceSampleExtractor::turnEmbeddings(const std::filesystem::path& session,
                                                                          const std::string& track,
                                                                          const std::vector<TurnRef>& turns,
                                                                          std::stop_token stop) {
    if (turns.empty()) return {};
    std::set<std::string> asked;
    for (const TurnRef& turn : turns) {
        if (unfitTurnID(turn.id)) {
            throw AurenError::invalidInput("A turn ID cannot contain a comma, an @, or a line break.");
        }
        asked.insert(turn.id);
    }
    // A stop requested by now ends the call before a file is created or a child started.
    if (stop.stop_requested()) throw CancellationError();
    RunResult result = run(arguments(session, track), turnList(turns), stop);
    // The exit code is judged before the output, since a tool that failed need not have printed a
    // whole document.
    if (result.code != 0) {
        subprocessExtractorLog().error("murmel speakers embed exited %{public}d", {std::to_string(result.code)});
        if (result.error) throw AurenError::unavailable(*result.error);
        throw AurenError::unavailable("The murmel tool could not learn this voice (exit " +
                                      std::to_string(result.code) + ").");
    }
    TurnEmbeddingsOutput document;
    try {
        document = AurenJSON::decode<TurnEmbeddingsOutput>(result.output);
    } catch (const std::exception&) {
        throw AurenError::io("The murmel tool returned voice data Murmel cannot read.");
    }
    // Decoding accepts any version, so the check has to be made here, before the embeddings are
    // used.
    if (document.schemaVersion != 1) {
        throw AurenError::unavailable("The murmel tool is newer than this app; rebuild Murmel.");
    }
    std::vector<TurnEmbedding> kept;
    for (TurnEmbedding& embedding : document.turnEmbeddings) {
        // A turn the tool left out is no error: the result is simply shorter than the list of
        // turns.
        if (asked.contains(embedding.turnID)) kept.push_back(std::move(embedding));
    }
    return kept;
}

std::vector<std::string> SubprocessVoiceSampleExtractor::arguments(const std::filesystem::path& session,
                                                                   const std::string& track) {
    // With "-" the turns come on standard input, so a long meeting cannot run into the system's
    // limit on the length of arguments.
    return {"speakers", "embed", session.string(), "--track", track, "--turns", "-", "--json"};
}

std::string SubprocessVoiceSampleExtractor::turnList(const std::vector<TurnRef>& turns) {
    std::string text;
    for (const TurnRef& turn : turns) {
        text += span(turn);
        text += '\n';
    }
    return text;
}

std::string SubprocessVoiceSampleExtractor::span(const TurnRef& turn) {
    return turn.id + "@" + NumberText::describe(turn.start) + "-" + NumberText::describe(turn.end);
}

std::optional<TurnRef> SubprocessVoiceSampleExtractor::parseSpan(std::string_view entry) {
    const std::size_t at = entry.rfind('@');
    // An "@" in first place would leave an empty ID.
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const std::string_view rest = entry.substr(at + 1);
    std::size_t separator = std::string_view::npos;
    // Searches backwards for the hyphen between the two numbers. In "5e-05-20.0" the one at index
    // 5 is taken, giving 5e-05 and 20.0; in "1.0-5e-05" the one at index 6 follows an "e" and is
    // passed over for index 3. Index 0 is never looked at, which keeps index - 1 in range and
    // leaves the sign of a negative start alone.
    for (std::size_t index = rest.size(); index-- > 1;) {
        if (rest[index] == '-' && rest[index - 1] != 'e' && rest[index - 1] != 'E') {
            separator = index;
            break;
        }
    }
    if (separator == std::string_view::npos) return std::nullopt;
    const std::optional<double> start = spanNumber(rest.substr(0, separator));
    const std::optional<double> end = spanNumber(rest.substr(separator + 1));
    if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end)) return std::nullopt;
    // A turn without length, such as 3.0 to 3.0, is refused as well.
    if (*start < 0 || !(*start < *end)) return std::nullopt;
    return TurnRef(std::string(entry.substr(0, at)), *start, *end);
}

UniqueFD SubprocessVoiceSampleExtractor::unlinkedFile(std::string_view bytes, const std::filesystem::path& folder) {
    const std::filesystem::path url = folder / (std::string(filePrefix) + newUUIDString() + ".turns");
    UniqueFD fd(::open(url.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw turnFileFailure(errno);
    // The name goes before the first byte is written, so a failure further down leaves no file
    // behind; the system frees the contents when the last descriptor closes.
    if (::unlink(url.c_str()) != 0) throw turnFileFailure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw turnFileFailure(errno);
        // A write of zero bytes sets no errno, so EIO stands in for the reason; going on instead
        // could loop forever.
        if (count == 0) throw turnFileFailure(EIO);
        written += static_cast<std::size_t>(count);
    }
    // The child inherits the file position along with the descriptor; without the rewind it would
    // start at the end and read no turns.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw turnFileFailure(errno);
    return fd;
}

SubprocessVoiceSampleExtractor::RunResult SubprocessVoiceSampleExtractor::run(const std::vector<std::string>& arguments,
                                                                              std::string_view input,
                                                                              std::stop_token stop) const {
    const UniqueFD turnFile = unlinkedFile(input, temporaryDirectory_);
    int ends[2];
    // Close-on-exec is set as the pipe is made, so a program started meanwhile by another thread
    // does not keep a copy of the write end and hold back the end of the output.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw AurenError::io("Cannot start the murmel tool: " + systemReason(errno) + ".");
    }
    UniqueFD readEnd(ends[0]);
    UniqueFD writeEnd(ends[1]);

    // The child's standard error: a new file of our own, never one found
    // under that name, handed over as a descriptor.
    const std::filesystem::path logURL = temporaryDirectory_ / (std::string(filePrefix) + newUUIDString() + ".log");
    const UniqueFD log(::open(logURL.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!log) {
        throw AurenError::io("Cannot open " + AtomicFile::displayName(logURL) +
                             " for the child's output: " + systemReason(errno) + ".");
    }
    // Removes the log on every way out from here, a throwing spawn included. It holds references,
    // so logURL has to be declared before it.
    struct LogRemoval {
        const std::filesystem::path& url;
        const SystemEnv& env;
        ~LogRemoval() { ProcessSpawner::removeRegularFile(url, env); }
    } removal{logURL, env_};

    const pid_t pid = ProcessSpawner::spawn({.executable = executable_,
                                             .arguments = arguments,
                                             .standardInput = turnFile.get(),
                                             .standardOutput = ProcessSpawner::Output::descriptor(writeEnd.get()),
                                             .standardError = ProcessSpawner::Output::descriptor(log.get())});
    // While the parent still held this end, readAll would never see the end of the output, even
    // after the child had exited.
    writeEnd.reset();

    std::optional<std::string> output;
    std::exception_ptr failure;
    {
        // The child stays unreaped until this callback is gone, so its
        // process ID cannot name another process when the signal is sent.
        std::stop_callback onStop(stop, [pid] { ::kill(pid, SIGTERM); });
        try {
            output = readAll(readEnd.get(), outputLimit);
        } catch (...) {
            // Kept for later, because the child must still be ended and reaped before the error
            // may leave this function.
            failure = std::current_exception();
        }
        // Closed before the wait, so a child with output left to write gets an error instead of
        // blocking on a full pipe.
        readEnd.reset();
        // No output means that reading threw or the limit was passed; either way the child's work
        // is no longer wanted.
        if (!output) ::kill(pid, SIGTERM);
        // Waiting inside this block lets a stop request still reach a child that has closed its
        // output but keeps running.
        waitForEnd(pid);
    }
    // The callback's destructor waits for a signal being sent on another thread, so none can
    // follow the reaping.
    const std::int32_t code = ProcessSpawner::reap(pid);
    if (failure) std::rethrow_exception(failure);
    // Checked before the exit code is passed on: a child ended by a stop request would otherwise
    // be reported as a failure of the tool.
    if (stop.stop_requested()) throw CancellationError();
    if (!output) throw AurenError::io("The murmel tool returned more voice data than Murmel accepts.");

    RunResult result{code, std::move(*output), std::nullopt};
    if (code != 0) result.error = ProcessSpawner::lastLineOf(fileTail(log.get()));
    return result;
}

std::optional<std::string> SubprocessVoiceSampleExtractor::readAll(int fd, std::size_t limit) {
    std::string bytes;
    std::string buffer(65'536, '\0');
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
        // Exactly `limit` bytes pass. The check follows each append, so the text outgrows the
        // limit by one buffer at most.
        if (bytes.size() > limit) return std::nullopt;
    }
}

bool SubprocessVoiceSampleExtractor::waitForEnd(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        // WNOWAIT leaves the ended child in place, so its process ID stays taken and its exit code
        // can still be collected by the reaping that follows.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace auren
