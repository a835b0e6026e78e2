/*
 * Keeps a list of display names in step with the people file while callers read it from memory. A
 * refresh sets a flag under the lock and queues one run, which takes the file's stamp, lets step
 * choose between keeping, clearing and reading, and publishes names, stamp and cleared flag
 * together under the lock. current hands out whatever is cached at that moment, while refreshed
 * first waits for the queue.
 */
#include "AurenMeeting/Workspace/People/PeopleNames.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {

namespace {

constexpr std::int64_t peopleNamesMaximumBytes = 67'108'864;

// Only the display names are decoded; every other key is ignored.
std::vector<std::string> decodedPeopleNames(std::string_view bytes) {
    const nlohmann::json document = AurenJSON::parse(bytes);
    if (!document.is_object()) return {};
    const auto profiles = document.find("profiles");
    if (profiles == document.end() || !profiles->is_array()) return {};
    std::vector<std::string> names;
    names.reserve(profiles->size());
    for (const auto& profile : *profiles) {
        // One entry without a usable name discards the whole list: of three profiles where the
        // second lacks "displayName", none is returned, not two.
        if (!profile.is_object()) return {};
        const auto name = profile.find("displayName");
        if (name == profile.end() || !name->is_string()) return {};
        names.push_back(name->get<std::string>());
    }
    return names;
}

}  // namespace

PeopleNames::PeopleNames(const SpeakerProfileStore& store)
    : PeopleNames([url = store.databaseURL()] { return PeopleNames::stamp(url); },
                  [url = store.databaseURL(), env = std::cref(store.env())] { return PeopleNames::names(url, env); }) {}

PeopleNames::PeopleNames(StampSource stamp, NameSource read)
    : stamp_(std::move(stamp)), read_(std::move(read)), queue_(queueLabel) {}

std::vector<std::string> PeopleNames::current() {
    refresh();
    MutexLock lock(mutex_);
    return state_.names;
}

void PeopleNames::refresh() {
    {
        // Test and set share one locked block, so two callers cannot both queue a run. A request
        // made while the flag is set is dropped, not remembered.
        MutexLock lock(mutex_);
        if (state_.refreshing) return;
        state_.refreshing = true;
    }
    queue_.async([this] { runRefresh(); });
}

std::vector<std::string> PeopleNames::refreshed() {
    refresh();
    settled();
    MutexLock lock(mutex_);
    return state_.names;
}

void PeopleNames::settled() {
    // The item owns the promise, so that the shared state outlives the
    // wake-up even when the waiter has already left.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    queue_.async([ran] { ran->set_value(); });
    done.wait();
}

PeopleNames::Step PeopleNames::step(const SeenStamp& before, const std::optional<Stamp>& now) {
    // Without a stamp, a file already recorded as absent needs no work because the names were
    // cleared then; after NeverRead or a real stamp they are cleared now.
    if (!now) return std::holds_alternative<FileAbsent>(before) ? Step::keep : Step::clear;
    if (const auto* seen = std::get_if<Stamp>(&before); seen != nullptr && *seen == *now) return Step::keep;
    return Step::read;
}

void PeopleNames::runRefresh() {
    // The stamp is taken before the read on purpose. If the file is replaced in between, newer
    // names are kept with an older stamp and the next refresh reads again; the other order could
    // pair old names with a new stamp and keep them.
    const std::optional<Stamp> now = stamp_();
    SeenStamp before;
    {
        MutexLock lock(mutex_);
        before = state_.stamp;
    }
    switch (step(before, now)) {
        case Step::keep: {
            MutexLock lock(mutex_);
            state_.refreshing = false;
            return;
        }
        case Step::clear: {
            MutexLock lock(mutex_);
            state_.names.clear();
            state_.stamp = FileAbsent{};
            state_.refreshing = false;
            return;
        }
        case Step::read: {
            std::vector<std::string> names = read_();
            MutexLock lock(mutex_);
            state_.names = std::move(names);
            state_.stamp = *now;
            state_.refreshing = false;
            return;
        }
    }
}

std::vector<std::string> PeopleNames::names(const std::filesystem::path& url, const SystemEnv& env) {
    std::vector<std::string> names;
    try {
        const auto bytes = AtomicFile::readIfPresent(url, peopleNamesMaximumBytes, env);
        if (!bytes) return {};
        names = decodedPeopleNames(*bytes);
    } catch (const std::exception&) {
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<PeopleNames::Stamp> PeopleNames::stamp(const std::filesystem::path& url) {
    struct stat status {};
    // Any lstat failure counts, not just a missing file, so runRefresh also drops the names when
    // the path cannot be reached.
    if (::lstat(url.c_str(), &status) != 0) return std::nullopt;
    return Stamp{static_cast<std::int64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec), static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                 static_cast<std::int64_t>(status.st_ctim.tv_sec), static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

}  // namespace auren
