/*
 * A single-shot timer marks the interval, and a flag remembers that at least one request came
 * while it ran.
 */
#include "app/throttle.h"

#include <utility>

Throttle::Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject *parent)
    : QObject(parent)
    , action_(std::move(action))
{
    interval_.setSingleShot(true);
    interval_.setInterval(interval);
    connect(&interval_, &QTimer::timeout, this, &Throttle::interval_over);
}

void Throttle::request()
{
    if (interval_.isActive()) {
        folded_ = true;
        return;
    }
    // Started first, so that a request made by the action itself is folded.
    interval_.start();
    action_();
}

void Throttle::flush()
{
    interval_.stop();
    if (std::exchange(folded_, false))
        action_();
}

void Throttle::cancel()
{
    folded_ = false;
    interval_.stop();
}

void Throttle::interval_over()
{
    if (!folded_)
        return;
    // Cleared and restarted before the action, so a request the action makes is kept for the next
    // interval's end.
    folded_ = false;
    interval_.start();
    action_();
}
