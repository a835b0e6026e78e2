#include "AurenContent/WebPages/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace auren {

QtMainExecutor::QtMainExecutor(WorkerPool* workers) : workers_(workers), context_(std::make_unique<QObject>()) {
    if (auto* application = QCoreApplication::instance()) context_->moveToThread(application->thread());
}

QtMainExecutor::~QtMainExecutor() {
    // The last holder may let go on another thread (a timer's delivery holds
    // the executor while it posts): the context then goes from its own thread.
    QObject* const context = context_.release();
    if (context->thread() == QThread::currentThread()) {
        delete context;
    } else {
        context->deleteLater();
    }
}

void QtMainExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

}  // namespace auren
