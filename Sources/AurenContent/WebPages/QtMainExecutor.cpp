#include "AurenContent/WebPages/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace auren {

QtMainExecutor::QtMainExecutor(WorkerPool* workers) : workers_(workers), context_(std::make_unique<QObject>()) {
    if (auto* application = QCoreApplication::instance()) context_->moveToThread(application->thread());
}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

}  // namespace auren
