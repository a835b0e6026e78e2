#include "AurenApp/Loop/AppMainExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace auren {

AppMainExecutor::AppMainExecutor(WorkerPool& workers) : workers_(&workers), context_(std::make_unique<QObject>()) {
    if (auto* application = QCoreApplication::instance()) context_->moveToThread(application->thread());
}

AppMainExecutor::~AppMainExecutor() {
    QObject* const context = context_.release();
    if (context->thread() == QThread::currentThread()) {
        delete context;
    } else {
        context->deleteLater();
    }
}

void AppMainExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

}  // namespace auren
