#pragma once

#include <mutex>

#include "AurenCore/Base/Mutex.hpp"

namespace auren {

// FFTW keeps one planner for the whole process, and making or destroying a
// plan is not safe on two threads at once (executing plans is). Every plan
// of the process (the echo analysis's, the voiceprints') is made and
// destroyed holding this lock; the mutex guards that library state and
// nothing of ours, so no member is marked as guarded by it.
namespace EchoFFTPlanner {

std::unique_lock<Mutex> lock();

}  // namespace EchoFFTPlanner

}  // namespace auren
