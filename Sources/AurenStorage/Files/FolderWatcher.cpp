#include "AurenStorage/Files/FolderWatcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

namespace {

constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::make(const std::filesystem::path& folder, Executor& queue,
                                                   std::function<void()> onChange, const SystemEnv& env) {
    try {
        AtomicFile::ensurePrivateDirectory(folder, env);
    } catch (const std::exception&) {
        // Watching what cannot be made fails below.
    }
    UniqueFD notifications(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!notifications) return nullptr;
    if (::inotify_add_watch(notifications.get(), folder.c_str(), watchedEvents) < 0) return nullptr;
    UniqueFD stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!stop) return nullptr;
    std::unique_ptr<FolderWatcher> watcher(
        new FolderWatcher(std::move(notifications), std::move(stop), queue, std::move(onChange)));
    watcher->reader_ = env.startThread([reading = watcher.get()] { reading->run(); });
    return watcher;
}

FolderWatcher::FolderWatcher(UniqueFD notifications, UniqueFD stop, Executor& queue, std::function<void()> onChange)
    : notifications_(std::move(notifications)),
      stop_(std::move(stop)),
      queue_(queue),
      onChange_(std::make_shared<const std::function<void()>>(std::move(onChange))),
      active_(std::make_shared<std::atomic<bool>>(true)) {}

FolderWatcher::~FolderWatcher() {
    active_->store(false);
    const std::uint64_t one = 1;
    while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (reader_.joinable()) reader_.join();
}

void FolderWatcher::run() {
    ::pthread_setname_np(::pthread_self(), "auren-watcher");
    alignas(inotify_event) std::array<char, 16384> buffer{};
    std::array<pollfd, 2> descriptors{{{notifications_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
    while (true) {
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (descriptors[1].revents != 0) return;
        if (descriptors[0].revents == 0) continue;
        bool changed = false;
        while (true) {
            const ssize_t count = ::read(notifications_.get(), buffer.data(), buffer.size());
            if (count > 0) {
                changed = true;
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            break;  // drained (EAGAIN), or the descriptor failed
        }
        if (!changed) {
            if ((descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
            continue;
        }
        queue_.post([active = active_, onChange = onChange_] {
            if (active->load()) (*onChange)();
        });
    }
}

}  // namespace auren
