/*
 * Looks for the user's hub token, first in the environment and then in a single token file, and
 * wraps a transport so that its requests carry it. Text from either source passes the same check
 * before it is returned. The first source that is set decides: a failure there ends the search
 * with no token instead of moving on to the next.
 */
#include "AurenStorage/Models/HubToken.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace auren::HubToken {

namespace {

constexpr off_t hubTokenFileLimit = 4096;

std::string hubTokenTrimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The trimmed token, or nothing when it is empty or not all visible ASCII.
std::optional<std::string> hubTokenUsable(std::string_view text) {
    std::string token = hubTokenTrimmed(text);
    if (token.empty()) return std::nullopt;
    for (const char c : token) {
        // Holds whether char is signed or not: a byte such as 0xC3 is either negative, so below
        // 0x21, or above 0x7E.
        if (c < 0x21 || c > 0x7E) return std::nullopt;
    }
    return token;
}

std::optional<std::string> hubTokenVariable(const Environment& environment, const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<std::string> hubTokenFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer; the regular
    // file check below then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> token;
    // Asked of the open descriptor, so type and size belong to the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= hubTokenFileLimit) {
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        // A file that shrank since fstat gives a short read and no token, rather than one cut off
        // or padded with zero bytes.
        if (::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
            token = hubTokenUsable(bytes);
        }
    }
    ::close(fd);
    return token;
}

// Where the hub's client keeps its token file.
std::optional<std::string> hubTokenPath(const Environment& environment) {
    // Only the variables are looked at, not whether the file exists: with HF_TOKEN_PATH naming a
    // missing file, HF_HOME is not tried.
    if (auto path = hubTokenVariable(environment, "HF_TOKEN_PATH")) return path;
    if (auto home = hubTokenVariable(environment, "HF_HOME")) return *home + "/token";
    if (auto cache = hubTokenVariable(environment, "XDG_CACHE_HOME")) return *cache + "/huggingface/token";
    if (auto home = hubTokenVariable(environment, "HOME")) return *home + "/.cache/huggingface/token";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find(const Environment& environment) {
    // A variable of white space only counts as not set.
    if (const auto variable = hubTokenVariable(environment, "HF_TOKEN");
        variable && !hubTokenTrimmed(*variable).empty()) {
        // A token with a space inside yields nothing here, and the token file is not consulted.
        return hubTokenUsable(*variable);
    }
    const auto path = hubTokenPath(environment);
    if (!path) return std::nullopt;
    return hubTokenFile(*path);
}

ModelFetch authorized(ModelFetch fetch, std::string token) {
    // The closure owns both the transport and the token, so it can outlive the caller's copies.
    return [fetch = std::move(fetch), token = std::move(token)](
               const ModelFetchRequest& request, const std::function<bool(const HubResponse&)>& onResponse,
               const std::function<void(std::string_view)>& onBody, std::stop_token stop) {
        // The request is const and stays the caller's, so the token goes into a copy, replacing
        // one already set there.
        ModelFetchRequest withToken = request;
        withToken.bearerToken = token;
        fetch(withToken, onResponse, onBody, std::move(stop));
    };
}

}  // namespace auren::HubToken
