/*
 * Clears every object's posted events, stops the workers, then clears whatever they posted while
 * still running.
 */
#include "AurenApp/Entry/MainLoopEnd.hpp"

#include <QCoreApplication>

#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

void MainLoopEnd::dropQueuedWork(WorkerPool& workers) {
    QCoreApplication::removePostedEvents(nullptr);
    workers.shutdown();
    QCoreApplication::removePostedEvents(nullptr);
}

}  // namespace auren
