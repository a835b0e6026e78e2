/*
 * Has a separate program load a web page, collects its answer through a pipe and decodes it into
 * an article. load finds the running tool's path, pageReader derives the reader's path from it,
 * and readPage spawns, reads and reaps before it decides which error to throw. The task's stop
 * token goes down to readPage, where a request kills the reader.
 */
#include "AurenCLI/Commands/Read/ReadArticle.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/Web/WebArticleMessage.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren::ReadArticle {

namespace {

// The most of the page reader's answer that is read.
constexpr std::size_t articleAnswerLimit = std::size_t{256} << 20;

// The page reader's answer on `fd` up to its end; false when it passed the limit.
bool articleReadAnswer(int fd, std::string& answer) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io(std::string("Cannot read the page reader's answer: ") + std::strerror(errno) + ".");
        }
        // Tested before appending, so `answer` never grows past 256 MiB (268,435,456 bytes); an
        // answer of exactly that size is still accepted.
        if (answer.size() + static_cast<std::size_t>(got) > articleAnswerLimit) return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::filesystem::path pageReader(const std::filesystem::path& tool) {
    // For /usr/bin/murmel this tries /usr/bin/murmel-web-article, then gives
    // /usr/libexec/murmel/murmel-web-article. The second path is returned untested; the spawn
    // request carries the message for a missing program.
    const std::filesystem::path folder = tool.parent_path();
    const std::filesystem::path beside = folder / "murmel-web-article";
    std::error_code error;
    if (std::filesystem::exists(beside, error)) return beside;
    return folder.parent_path() / "libexec" / "murmel" / "murmel-web-article";
}

WebArticle readPage(const WebURL& url, const std::filesystem::path& reader, std::stop_token stop) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw AurenError::io(std::string("Cannot start the page reader: ") + std::strerror(errno) + ".");
    }
    UniqueFD readEnd(ends[0]);
    UniqueFD writeEnd(ends[1]);
    ProcessSpawner::Request request;
    request.executable = reader;
    request.arguments = {url.absoluteString};
    request.standardOutput = ProcessSpawner::Output::descriptor(writeEnd.get());
    // The web engine's own logs are not the user's business.
    request.standardError = ProcessSpawner::Output::null();
    request.whenMissing = "Web pages cannot be read: the page reader is missing at " + reader.string() + ".";
    const std::int32_t pid = ProcessSpawner::spawnProgram(request);
    // The parent's copy must be closed: while a write end is open, read does not report the end
    // and the loop would wait forever.
    writeEnd.reset();
    std::string answer;
    bool whole = false;
    std::exception_ptr failure;
    {
        // A cancelled reading ends the page reader and all it started.
        const std::stop_callback end(stop, [pid] { ::kill(-pid, SIGKILL); });
        // A read error is held back so that the child is still killed and reaped. The stop
        // callback's scope closes before the reap, because a reaped pid can be given to another
        // process.
        try {
            whole = articleReadAnswer(readEnd.get(), answer);
        } catch (...) {
            failure = std::current_exception();
        }
        // After an error or an oversized answer the reader may be blocked writing to a pipe nobody
        // empties, and the reap would then wait on it.
        if (!whole) ::kill(-pid, SIGKILL);
    }
    const std::int32_t status = ProcessSpawner::reap(pid);
    // Cancellation is tested first, since a killed reader otherwise looks like an empty or cut-off
    // answer.
    if (stop.stop_requested()) throw CancellationError();
    if (failure) std::rethrow_exception(failure);
    if (!whole) throw AurenError::invalidInput("The page reader's answer is too large.");
    if (answer.empty()) {
        throw AurenError::io("The web page could not be loaded: the page reader ended without an answer (exit status " +
                             std::to_string(status) + ").");
    }
    return WebArticleMessage::read(answer);
}

Task<ReadSource::LoadedDocument> load(WebURL url, const SystemEnv* env) {
    (void)env;
    const std::stop_token stop = co_await currentToken();
    std::error_code error;
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the bare name "murmel" has no folder, so both candidate paths
    // become relative to the working directory.
    const WebArticle article = readPage(url, pageReader(error ? std::filesystem::path("murmel") : tool), stop);
    Console::err(article.title + " (" + std::to_string(article.wordCount()) + " words, " +
                 WebArticle::sanitized(url.absoluteString) + ")");
    co_return ReadSource::LoadedDocument{article.document(), url.host()};
}

}  // namespace auren::ReadArticle
