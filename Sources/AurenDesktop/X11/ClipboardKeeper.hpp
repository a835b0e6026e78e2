#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/X11/X11KeyReader.hpp"
#include "AurenDesktop/X11/X11SelectionRead.hpp"

namespace auren {

// The CLIPBOARD selection as this process holds it: a connection and a thread
// of its own that own the selection with the contents offered and answer
// every client's requests for it (TARGETS and each target kept), until
// released or until another client takes the selection. It lives as long as
// the app, so that a clipboard put back after a paste stays there.
class ClipboardKeeper {
public:
    struct Item {
        // The target name ("UTF8_STRING", "image/png").
        std::string target;
        X11SelectionRead::Data data;
    };
    using Contents = std::vector<Item>;

    struct Request {
        std::reference_wrapper<const SystemEnv> env;
        // The X display's name; absent: the DISPLAY variable's; empty: none.
        std::optional<std::string> display;
    };

    // nullptr without a display or a thread.
    static std::unique_ptr<ClipboardKeeper> start(const Request& request);
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // The same text under UTF8_STRING, TEXT and text/plain;charset=utf-8.
    static Contents text(const std::string& utf8);

    // Owns the clipboard with `contents`; false when the server did not give
    // it. Returns once the keeper's thread has done it.
    bool offer(Contents contents);
    // Gives the clipboard up (no owner afterwards) when this keeper has it.
    void release();
    // What this keeper holds now; none when it does not own the clipboard.
    std::optional<Contents> held();
    // How many data requests (not TARGETS) were answered so far.
    std::uint64_t served();
    // Waits until more than `count` data requests were answered; false after
    // `timeout`, or when the keeper lost the clipboard or its display.
    bool waitServedPast(std::uint64_t count, std::chrono::milliseconds timeout);

private:
    struct State;

    explicit ClipboardKeeper(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool apply(std::optional<Contents> wanted);

    std::shared_ptr<State> state_;
};

}  // namespace auren
