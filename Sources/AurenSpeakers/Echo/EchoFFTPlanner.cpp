/*
 * Hands out one process-wide lock, held until the returned object releases it.
 */
#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren::EchoFFTPlanner {

std::unique_lock<Mutex> lock() {
    static Mutex planner;
    return std::unique_lock(planner);
}

}  // namespace auren::EchoFFTPlanner
