#include "threads/owned_thread.h"

#include "threads/hand_over.h"

#include <QThread>

namespace {

// Runs the work straight from run(): QThread::create() would run it inside std::call_once, where
// ThreadSanitizer stops watching the thread.
class WorkThread : public QThread
{
public:
    explicit WorkThread(std::function<void()> work)
        : work_(std::move(work))
    {}
    // Whoever destroys the thread, once it has finished, sees what its work wrote.
    ~WorkThread() override { mark_taken_over(this); }

protected:
    void run() override
    {
        work_();
        mark_handed_over(this);
    }

private:
    std::function<void()> work_;
};

} // namespace

OwnedThread::OwnedThread(const QString &name, Work work, AtClose at_close)
    : stop_(std::make_shared<StopFlag>(false))
    , at_close_(at_close)
{
    // The work holds its own share of the flag, so that a thread left behind still reads it.
    thread_ = std::make_unique<WorkThread>([stop = stop_, work = std::move(work)] { work(*stop); });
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
