#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QThread;

// A thread the program starts for one piece of work: the batch, a search, the download. Its owner
// asks it to stop and, when the owner goes, waits for it a bounded time. A thread still running
// then is left behind to end by itself, which is safe only for work that holds nothing of its
// owner's and nothing that needs putting away: it reaches its owner only through what it was given
// (shared state, a receiver it finds gone), and whatever it leaves half done is lost with it, as
// when the program dies. A search blocked in a listing is such work; a batch's converter and its
// unfinished file are not, so the batch is waited for until it ends, unless the system holds it up
// starting a converter or reading a file (see AwaitingTheSystem).
class OwnedThread
{
public:
    // Given to the work: true once the owner asks it to stop.
    using StopFlag = std::atomic_bool;
    using Work = std::function<void(const StopFlag &stop)>;
    // How long the owner waits for the thread when it goes.
    static constexpr std::chrono::milliseconds BRIEF_WAIT{250};
    enum class AtClose { WaitBriefly, WaitToEnd };

    // Marks the calling thread, while it lives, as waiting on a call that the system may hold up
    // for good before anything of the work's has begun: starting a program, reading or listing a
    // file, on a network share that stopped answering or one a scanner holds. A thread waited for
    // to its end is left behind meanwhile once its owner's brief wait is over, as no program of its
    // runs yet; its work, once the call returns, must find its stop flag set and reach nothing of
    // its owner's. Does nothing on a thread that OwnedThread did not start.
    class AwaitingTheSystem
    {
    public:
        AwaitingTheSystem();
        ~AwaitingTheSystem();
        AwaitingTheSystem(const AwaitingTheSystem &) = delete;
        AwaitingTheSystem &operator=(const AwaitingTheSystem &) = delete;

    private:
        std::atomic_bool *awaiting_;
    };

    // A thread for `work`, named `name` (as the system shows it, in debuggers and in /proc).
    OwnedThread(const QString &name, Work work, AtClose at_close = AtClose::WaitBriefly);
    // Asks the thread to stop and closes it: see close().
    ~OwnedThread();
    OwnedThread(const OwnedThread &) = delete;
    OwnedThread &operator=(const OwnedThread &) = delete;

    // Starts the work, once whoever hears of its end is connected to thread().
    void start();
    // Sets the stop flag and ends the thread's event loop, should its work run one.
    void request_stop();
    bool running() const;
    // Asks the thread to stop and waits for it, until `deadline` unless it must be waited to its
    // end and is not awaiting the system; a thread still running then is left behind. Several owners
    // closed together share one deadline.
    void close(QDeadlineTimer deadline = QDeadlineTimer(BRIEF_WAIT));
    // For connecting to its started and finished signals.
    const QThread *thread() const { return thread_.get(); }

private:
    bool ended_by(QDeadlineTimer deadline);

    std::shared_ptr<StopFlag> stop_;
    std::shared_ptr<std::atomic_bool> awaiting_the_system_;
    std::unique_ptr<QThread> thread_; // null once closed
    AtClose at_close_;
};
