#pragma once

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren::testsupport {

// Fake logind and UPower services on a PrivateDBus (the helper program
// fake_login_services, built with the audio tests), and the test's remote
// control over them. The services answer as the real ones do for what this
// system uses: logind's Inhibit hands out a real descriptor and the fake sees
// when it is closed; ListInhibitors lists the inhibitors still held. The
// test makes logind announce sleep and wake (PrepareForSleep), lock and
// unlock a session (the signals, and the LockedHint a screen locker sets),
// switch the session away and back (its Active),
// and changes UPower's OnBattery and LidIsClosed.
//
//     PrivateDBus bus;
//     FakeLoginServices services(bus);
//     ... code under test connected to bus.address() ...
//     services.emitPrepareForSleep(true);
//     EXPECT_TRUE(services.waitForInhibitors([](auto& list) { return list.empty(); }));
class FakeLoginServices {
public:
    // The session object the fake logind serves (GetSession, GetSessionByPID).
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/c1";

    struct Inhibitor {
        std::string what, who, why, mode;
        bool operator==(const Inhibitor&) const = default;
    };

    explicit FakeLoginServices(const PrivateDBus& bus)
        : process_(std::string(AUREN_TEST_HELPERS_DIR) + "/fake_login_services",
                   std::vector<std::string>{bus.address()}) {
        const std::string line = process_.readLine();
        if (line != "ready") throw std::runtime_error("fake_login_services did not start: " + line);
        int result = sd_bus_new(&control_);
        if (result >= 0) result = sd_bus_set_address(control_, bus.address().c_str());
        if (result >= 0) result = sd_bus_set_bus_client(control_, 1);
        if (result >= 0) result = sd_bus_start(control_);
        if (result < 0) throw std::runtime_error("cannot reach the private bus");
    }

    ~FakeLoginServices() { sd_bus_flush_close_unref(control_); }
    FakeLoginServices(const FakeLoginServices&) = delete;
    FakeLoginServices& operator=(const FakeLoginServices&) = delete;

    // logind's PrepareForSleep(start): true before sleeping, false after waking.
    void emitPrepareForSleep(bool start) { control("EmitPrepareForSleep", "b", static_cast<int>(start)); }
    // The session's Lock and Unlock signals, on sessionPath.
    void emitLock() { control("EmitLock", ""); }
    void emitUnlock() { control("EmitUnlock", ""); }
    // The session's LockedHint, as a screen locker sets it (announced with PropertiesChanged).
    void setLockedHint(bool locked) { control("SetLockedHint", "b", static_cast<int>(locked)); }
    // The session's Active: false while another user's session is in front (announced with PropertiesChanged).
    void setActive(bool active) { control("SetActive", "b", static_cast<int>(active)); }
    void setOnBattery(bool onBattery) { control("SetOnBattery", "b", static_cast<int>(onBattery)); }
    void setLidIsClosed(bool closed) { control("SetLidIsClosed", "b", static_cast<int>(closed)); }
    // Later Inhibit calls fail with this D-Bus error name ("" succeeds again).
    void failInhibit(const std::string& errorName) { control("FailInhibit", "s", errorName.c_str()); }

    // The inhibitors held now. A descriptor closed before this call is
    // already left out.
    std::vector<Inhibitor> inhibitors() {
        sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
        sd_bus_message* reply = nullptr;
        int result = sd_bus_call_method(control_, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "");
        sd_bus_error_free(&error);
        if (result < 0) throw std::runtime_error("ListInhibitors failed");
        std::vector<Inhibitor> list;
        result = sd_bus_message_enter_container(reply, 'a', "(ssssuu)");
        const char *what, *who, *why, *mode;
        unsigned uid, pid;
        while (result >= 0 &&
               (result = sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid)) > 0) {
            list.push_back(Inhibitor{what, who, why, mode});
        }
        sd_bus_message_unref(reply);
        if (result < 0) throw std::runtime_error("ListInhibitors answered badly");
        return list;
    }

    // The inhibitors of one mode ("block" or "delay").
    std::vector<Inhibitor> inhibitors(const std::string& mode) {
        auto list = inhibitors();
        std::erase_if(list, [&](const Inhibitor& inhibitor) { return inhibitor.mode != mode; });
        return list;
    }

    // Waits (at most 20 s) until the held inhibitors satisfy `condition`.
    bool waitForInhibitors(const std::function<bool(const std::vector<Inhibitor>&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (condition(inhibitors())) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    template <class... Arguments>
    void control(const char* member, const char* types, Arguments... arguments) {
        sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
        const int result = sd_bus_call_method(control_, "org.freedesktop.login1", "/ca/tavaro/auren/FakeServices",
                                              "ca.tavaro.auren.FakeServices", member, &error, nullptr, types,
                                              arguments...);
        sd_bus_error_free(&error);
        if (result < 0) throw std::runtime_error(std::string("fake service control failed: ") + member);
    }

    ChildProcess process_;
    sd_bus* control_ = nullptr;
};

}  // namespace auren::testsupport
