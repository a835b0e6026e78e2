/*
 * Checks the argument and the user, runs one extraction on the GUI executor while this thread
 * drives the event loop, and prints a single message for the article or the failure.
 */
#include "AurenContent/WebPages/WebArticleReader.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "AurenContent/Web/WebArticleMessage.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenContent/WebPages/OffscreenArticles.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren::WebArticleReader {

namespace {

void webReaderAnswer(const std::string& message) {
    std::fputs(message.c_str(), stdout);
    std::fputc('\n', stdout);
    // Hands the complete line to the reading process at once instead of leaving it in the buffer.
    std::fflush(stdout);
}

}  // namespace

WebLoadTiming::Options options() {
    using namespace std::chrono_literals;
    return {.loadTimeout = 30s, .settle = 1s, .retryWindow = 6s, .minimumWords = 50};
}

std::optional<std::string> refusal(uid_t user, bool sandboxDisabled) {
    // Only user id 0 is turned away, and only while the sandbox is on.
    if (user != 0 || sandboxDisabled) return std::nullopt;
    return "Web pages are not loaded as root: the web engine's sandbox does not run as root. Run murmel as your "
           "own user, or save the page's text to a file and read that.";
}

int main(const std::vector<std::string>& arguments, const SystemEnv& env) {
    if (arguments.size() != 1) {
        std::fputs("Usage: murmel-web-article <https address>\n", stderr);
        return 2;
    }
    try {
        const char* optOut = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
        // Unset, empty and "0" all leave the sandbox on; "1" counts as turned off.
        const bool sandboxDisabled = optOut != nullptr && *optOut != '\0' && std::string_view(optOut) != "0";
        if (const auto refused = refusal(::geteuid(), sandboxDisabled)) {
            throw AurenError::unavailable(*refused);
        }
        const std::shared_ptr<Executor> gui = OffscreenArticles::guiExecutor(&WorkerPool::current());
        const LaunchedTask<WebArticle> running =
            launch(gui, OffscreenArticles::extract(WebURL(arguments.front()), options(), env));
        // The GUI jobs run from this thread's event loop, so it has to turn until the task ends;
        // blocking in get() first would stall them.
        OffscreenArticles::runUntil([&running] { return running.isFinished(); });
        webReaderAnswer(WebArticleMessage::article(running.get()));
        return 0;
    } catch (...) {
        // Failures, including the refusal above, also go to standard output as a message; the exit
        // code tells them apart.
        webReaderAnswer(WebArticleMessage::failure(std::current_exception()));
        return 1;
    }
}

}  // namespace auren::WebArticleReader
