#pragma once

#include <mutex>

namespace auren {

// FFTW keeps one planner for the whole process, and making or destroying a
// plan is not safe on two threads at once (executing plans is). Every plan
// of the process (the echo analysis's, the voiceprints') is made and
// destroyed holding this lock; the mutex guards that library state and
// nothing of ours.
namespace EchoFFTPlanner {

std::unique_lock<std::mutex> lock();

}  // namespace EchoFFTPlanner

}  // namespace auren
