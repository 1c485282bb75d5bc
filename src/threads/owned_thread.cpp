#include "threads/owned_thread.h"

#include <QThread>

OwnedThread::OwnedThread(const QString &name, Work work, AtClose at_close)
    : stop_(std::make_shared<StopFlag>(false))
    , at_close_(at_close)
{
    // The work holds its own share of the flag, so that a thread left behind still reads it.
    thread_.reset(QThread::create([stop = stop_, work = std::move(work)] { work(*stop); }));
    thread_->setObjectName(name);
}

OwnedThread::~OwnedThread()
{
    close();
}

void OwnedThread::start()
{
    thread_->start();
}

void OwnedThread::request_stop()
{
    *stop_ = true;
    if (thread_)
        thread_->quit();
}

bool OwnedThread::running() const
{
    return thread_ && thread_->isRunning();
}

void OwnedThread::close(QDeadlineTimer deadline)
{
    if (!thread_)
        return;
    request_stop();
    if (thread_->wait(at_close_ == AtClose::WaitToEnd ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                      : deadline)) {
        thread_.reset();
        return;
    }
    // Destroying a QThread that still runs would end the program: it deletes itself once it ends,
    // or goes with the program.
    QThread *left_behind = thread_.release();
    QObject::connect(left_behind, &QThread::finished, left_behind, &QObject::deleteLater);
    if (left_behind->isFinished())
        left_behind->deleteLater();
}
