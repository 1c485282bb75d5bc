#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs an action at once, then at most once per interval: requests that come within the interval
// are folded into one run at its end, so the latest state is always the one shown.
class Throttle final : public QObject
{
public:
    Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject *parent);

    void request();
    // Runs a folded request now rather than at the end of the interval, which it ends.
    void flush();
    // Forgets a folded request and ends the interval: the next request runs at once.
    void cancel();

private:
    void interval_over();

    QTimer interval_;
    std::function<void()> action_;
    bool folded_ = false;
};
