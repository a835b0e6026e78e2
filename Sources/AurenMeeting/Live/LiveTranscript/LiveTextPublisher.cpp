/*
 * Keeps the latest volatile text of each track and writes it from a background task that exists
 * only while there is something to write. A change stored by set marks the state dirty and starts
 * the writer if none is running; runWriter then writes snapshots from nextFile, pausing after
 * each, until nothing is new. Closing stops the writer before the file is removed, so no late
 * write can bring it back.
 */
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

std::shared_ptr<LiveTextPublisher> LiveTextPublisher::make(std::filesystem::path url, BootClock::duration interval,
                                                           WorkerPool& workers, const SystemEnv& env,
                                                           FileWrite write) {
    if (!write) {
        write = [&env](const LiveTextFile& file, const std::filesystem::path& target) {
            AtomicFile::writeJSON(file, target, 0600, env);
        };
    }
    auto publisher = std::make_shared<LiveTextPublisher>(Private{}, std::move(url), interval, workers,
                                                         std::move(write), env);
    // Can be set only once the shared pointer exists. The writer gets this weak reference, so it
    // does not keep the publisher alive.
    publisher->self_ = publisher;
    return publisher;
}

std::shared_ptr<LiveTextPublisher> LiveTextPublisher::make(const std::filesystem::path& session,
                                                           WorkerPool& workers, const SystemEnv& env) {
    return make(SessionPaths::liveText(session), interval, workers, env, nullptr);
}

LiveTextPublisher::LiveTextPublisher(Private, std::filesystem::path url, BootClock::duration interval,
                                     WorkerPool& workers, FileWrite write, const SystemEnv& env)
    : url_(std::move(url)), interval_(interval), workers_(workers), fileWrite_(std::move(write)), env_(env) {}

LiveTextPublisher::~LiveTextPublisher() {
    // A writer still running holds only a weak reference; it ends at its
    // next step. It may be this very thread, so it is not waited for.
    if (writer_) writer_->cancel();
}

void LiveTextPublisher::set(const std::string& track, std::vector<TranscriptSegment> segments) {
    MutexLock lock(mutex_);
    if (closed_) return;
    const auto current = volatile_.find(track);
    // An unknown track counts as having an empty list, so clearing it returns here, and the erase
    // below always has a real entry.
    const bool unchanged = current == volatile_.end() ? segments.empty() : current->second == segments;
    if (unchanged) return;
    if (segments.empty()) {
        volatile_.erase(current);
    } else {
        volatile_[track] = std::move(segments);
    }
    dirty_ = true;
    // A running writer finds the dirty mark after its pause; a second one would break the limit of
    // one write per interval.
    if (!writer_) {
        writer_ = startTask(workers_, [weak = self_](std::stop_token token) { runWriter(weak, token); });
    }
}

std::optional<LiveTextFile> LiveTextPublisher::nextFile() {
    MutexLock lock(mutex_);
    if (dirty_ && !closed_) {
        dirty_ = false;
        // Counts snapshots taken, not writes that succeeded: if the second write fails, the file
        // goes from 1 to 3.
        ++sequence_;
        const auto now = env_.wallNow();
        return LiveTextFile{1, sequence_, now, volatile_};
    }
    // Giving up the handle under the same lock as the dirty check loses no change: set either
    // marks it before the check or finds no writer and starts one. After close the handle belongs
    // to close.
    if (!closed_) writer_.reset();
    return std::nullopt;
}

void LiveTextPublisher::runWriter(std::weak_ptr<LiveTextPublisher> weak, std::stop_token token) {
    while (true) {
        BootClock::duration pause{};
        {
            const auto publisher = weak.lock();
            if (!publisher) return;
            const auto file = publisher->nextFile();
            if (!file) return;
            try {
                publisher->fileWrite_(*file, publisher->url_);
            } catch (...) {
                // Dropped: the next change writes the whole state again.
            }
            pause = publisher->interval_;
        }
        // The pause starts when the write has ended; the publisher is not
        // kept alive meanwhile.
        if (!sleepFor(pause, token)) return;
    }
}

void LiveTextPublisher::close() {
    std::optional<TaskHandle<void>> writer;
    {
        MutexLock lock(mutex_);
        // Set first, so that set cannot start another writer. The handle is moved out because
        // waiting under the lock would deadlock with a writer entering nextFile.
        closed_ = true;
        writer = std::exchange(writer_, std::nullopt);
    }
    if (writer) {
        writer->cancel();
        writer->wait();
    }
    AtomicFile::removeRegularFile(url_, nullptr, env_);
}

}  // namespace auren
