/*
 * Builds an ordered, duplicate-free list of candidate paths for one model file and returns the
 * first that passes a test. `live` fills a `Search` from the running process, `places` turns it
 * into paths without touching the disk, and `find` walks them in order. An empty field of the
 * `Search` drops its places from the list.
 */
#include "AurenWhisper/VoiceActivityModelLocation.hpp"

#include <algorithm>
#include <system_error>

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren {

namespace VoiceActivityModelLocation {

std::vector<std::filesystem::path> places(const Search& search) {
    std::vector<std::filesystem::path> list;
    const auto add = [&list](const std::filesystem::path& place) {
        // Normalised before the comparison, so two spellings of one path count once:
        // `/opt/bin/../share` becomes `/opt/share`. This works on the text alone and resolves no
        // symbolic links.
        const std::filesystem::path normal = place.lexically_normal();
        if (std::find(list.begin(), list.end(), normal) == list.end()) list.push_back(normal);
    };
    const std::string name(fileName);
    if (!search.executable.empty() && search.executable.has_parent_path()) {
        const std::filesystem::path folder = search.executable.parent_path();
        add(folder / name);
        add(folder / ".." / "share" / "murmel" / name);
    }
    if (!search.supportRoot.empty()) add(search.supportRoot / "Models" / name);
    if (!search.buildTreeModel.empty()) add(search.buildTreeModel);
    return list;
}

std::optional<std::filesystem::path> find(const Search& search,
                                          const std::function<bool(const std::filesystem::path&)>& isFile) {
    for (const std::filesystem::path& place : places(search)) {
        if (isFile(place)) return place;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find(const Search& search) {
    return find(search, [](const std::filesystem::path& place) {
        std::error_code error;
        // The overload with an error code reports a missing or unreadable place as false instead
        // of throwing, so the search goes on to the next.
        return std::filesystem::is_regular_file(place, error);
    });
}

Search live(const std::filesystem::path& buildTreeModel) {
    Search search;
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && running.is_absolute()) search.executable = running;
    search.supportRoot = AurenPaths::supportRoot();
    search.buildTreeModel = buildTreeModel;
    return search;
}

std::string describe(const std::vector<std::filesystem::path>& places) {
    std::string text;
    for (std::size_t index = 0; index < places.size(); ++index) {
        // Three places a, b, c give "a, b or c"; a single place gets no separator.
        if (index > 0) text += index + 1 == places.size() ? " or " : ", ";
        text += places[index].string();
    }
    return text;
}

}  // namespace VoiceActivityModelLocation

}  // namespace auren
