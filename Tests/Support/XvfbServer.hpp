#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren::testsupport {

// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd), reachable only with a random cookie in a private authority
// file, without TCP. While the object lives, DISPLAY and XAUTHORITY of this
// process name it; the server is killed when the object goes, also when a
// test fails.
class XvfbServer {
public:
    // `background` "-wr" gives a white root window, "-br" a black one.
    explicit XvfbServer(int width = 1280, int height = 800, const std::string& background = "-wr") {
        const auto authority = folder_ / "Xauthority";
        writeAuthority(authority);
        server_ = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", "1", "-auth", authority.string(), "-nolisten", "tcp", "-noreset",
                                     background, "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24"});
        const std::string number = server_->readLine();
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
        displayScope_ = std::make_unique<EnvironmentScope>("DISPLAY", display_);
        authorityScope_ = std::make_unique<EnvironmentScope>("XAUTHORITY", authority.string());
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const noexcept { return display_; }

private:
    // One cookie that holds for any display of this computer (family "wild",
    // no display number), in the authority file format.
    static void writeAuthority(const fs::path& path) {
        std::string cookie(16, '\0');
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(cookie.data(), static_cast<std::streamsize>(cookie.size()));
        const auto field = [](const std::string& bytes) {
            return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
        };
        const std::string entry = std::string("\xFF\xFF", 2) + field("") + field("") + field("MIT-MAGIC-COOKIE-1") +
                                  field(cookie);
        writeFile(path, entry);
        ::chmod(path.c_str(), 0600);
    }

    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
    std::unique_ptr<EnvironmentScope> displayScope_;
    std::unique_ptr<EnvironmentScope> authorityScope_;
};

}  // namespace auren::testsupport
