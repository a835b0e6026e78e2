#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren::EchoFFTPlanner {

std::unique_lock<std::mutex> lock() {
    static std::mutex planner;
    return std::unique_lock(planner);
}

}  // namespace auren::EchoFFTPlanner
