#include "threads/owned_thread.h"

#include "threads/hand_over.h"

#include <QThread>

namespace {

// How often a close that waits for a thread to its end looks whether it is awaiting the system.
constexpr std::chrono::milliseconds STARTING_CHECK_INTERVAL{20};

// The flag of the OwnedThread whose work runs on this thread, if any.
thread_local std::atomic_bool *awaiting_the_system_here = nullptr;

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

OwnedThread::AwaitingTheSystem::AwaitingTheSystem()
    : awaiting_(awaiting_the_system_here)
{
    if (awaiting_)
        *awaiting_ = true;
}

OwnedThread::AwaitingTheSystem::~AwaitingTheSystem()
{
    if (awaiting_)
        *awaiting_ = false;
}

OwnedThread::OwnedThread(const QString &name, Work work, AtClose at_close)
    : stop_(std::make_shared<StopFlag>(false))
    , awaiting_the_system_(std::make_shared<std::atomic_bool>(false))
    , at_close_(at_close)
{
    // The work holds its own share of the flags, so that a thread left behind still reads them.
    thread_ = std::make_unique<WorkThread>(
        [stop = stop_, awaiting = awaiting_the_system_, work = std::move(work)] {
            awaiting_the_system_here = awaiting.get();
            work(*stop);
        });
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
    if (ended_by(deadline)) {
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

bool OwnedThread::ended_by(QDeadlineTimer deadline)
{
    if (at_close_ == AtClose::WaitBriefly)
        return thread_->wait(deadline);
    for (;;) {
        if (thread_->wait(QDeadlineTimer(STARTING_CHECK_INTERVAL)))
            return true;
        if (*awaiting_the_system_ && deadline.hasExpired())
            return false;
    }
}
