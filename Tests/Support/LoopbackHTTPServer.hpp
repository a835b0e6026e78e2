#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace auren::testsupport {

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for download
// tests, run on one thread of its own that the destructor stops and joins.
// It answers one connection at a time and closes each after its answer:
// files with "Range: bytes=<n>-" support (206 with "Content-Range", 416 past
// the end), redirects, a body cut after a number of bytes, a range ignored,
// any status or "Content-Range" forced, more header lines, and an answer
// whose connection is held open until the server stops. Every request is recorded with
// its headers (names in lower case); a connection that opens with a TLS
// handshake is recorded with the method "TLS".
class LoopbackHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;

        std::optional<std::string> header(const std::string& name) const {
            const auto it = headers.find(name);
            if (it == headers.end()) return std::nullopt;
            return it->second;
        }
    };

    struct Route {
        std::string body{};
        std::optional<std::string> redirectTo{};    // answered with 302 and this Location
        std::optional<std::size_t> cutAfter{};      // the connection closes after this many body bytes
        bool ignoreRange = false;                   // always 200 with the whole body
        std::optional<int> status{};                // forced status (the body and length stay)
        std::optional<std::string> contentRange{};  // forced Content-Range
        std::string headers{};                      // more header lines, each ending in "\r\n"
        bool stall = false;                         // the answer never ends: the connection stays open
    };

    LoopbackHTTPServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket failed");
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind or listen failed");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackHTTPServer() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
        ::close(listener_);
    }

    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    void serve(const std::string& path, Route route) {
        const std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }

    std::vector<Request> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (true) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) continue;
            if (watched[1].revents != 0) return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            answer(connection);
            ::close(connection);
        }
    }

    // Reads up to the end of the headers; false when the connection ends or
    // stays silent first.
    bool readHead(int connection, std::string& head) {
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd watched[2] = {{connection, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(watched, 2, 10000) <= 0 || watched[1].revents != 0) return false;
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) return false;
            head.append(buffer, static_cast<std::size_t>(count));
            if (static_cast<unsigned char>(head[0]) == 0x16) return true;
        }
        return true;
    }

    static Request parse(const std::string& head) {
        Request request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space = first.find(' ');
        request.method = first.substr(0, space);
        request.path = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
        std::size_t start = lineEnd + 2;
        while ((lineEnd = head.find("\r\n", start)) != std::string::npos && lineEnd > start) {
            const std::string line = head.substr(start, lineEnd - start);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers[name] = value;
            }
            start = lineEnd + 2;
        }
        return request;
    }

    static void sendAll(int connection, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t count = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) return;
            sent += static_cast<std::size_t>(count);
        }
    }

    void answer(int connection) {
        std::string head;
        if (!readHead(connection, head)) return;
        if (static_cast<unsigned char>(head[0]) == 0x16) {
            const std::lock_guard lock(mutex_);
            requests_.push_back(Request{"TLS", "", {}});
            return;
        }
        const Request request = parse(head);
        std::optional<Route> route;
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (const auto it = routes_.find(request.path); it != routes_.end()) route = it->second;
        }
        if (!route) {
            sendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        if (route->redirectTo) {
            sendAll(connection, "HTTP/1.1 302 Found\r\nLocation: " + *route->redirectTo +
                                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::string& body = route->body;
        int status = 200;
        std::size_t from = 0;
        std::optional<std::string> contentRange;
        const auto range = request.header("range");
        if (range && !route->ignoreRange && range->starts_with("bytes=") && range->ends_with("-")) {
            from = std::stoull(range->substr(6, range->size() - 7));
            if (from >= body.size()) {
                sendAll(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                        std::to_string(body.size()) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
            status = 206;
            contentRange = "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                           std::to_string(body.size());
        }
        if (route->status) status = *route->status;
        if (route->contentRange) contentRange = route->contentRange;
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Length: " +
                             std::to_string(body.size() - from) + "\r\nConnection: close\r\n";
        if (contentRange) answer += "Content-Range: " + *contentRange + "\r\n";
        answer += route->headers;
        answer += "\r\n";
        std::size_t length = body.size() - from;
        if (route->cutAfter) length = std::min(length, *route->cutAfter);
        answer.append(body, from, length);
        sendAll(connection, answer);
        if (route->stall) {
            // Held open until the server stops (nothing else is answered meanwhile).
            pollfd watched{wake_, POLLIN, 0};
            while (::poll(&watched, 1, -1) < 0) {
            }
        }
    }

    int listener_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace auren::testsupport
