#pragma once

#include "threads/hand_over.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace post_to_detail {

// What a thread posts, marked as handed over (see hand_over.h) once it has moved into Qt's call
// object, and taken over before the receiving thread runs or destroys it.
template<typename Work>
class HandedOver
{
public:
    explicit HandedOver(Work work)
        : work_(std::move(work))
    {}
    HandedOver(HandedOver &&other) noexcept
        : work_(std::move(other.work_))
    {
        mark_handed_over(this);
    }
    HandedOver(const HandedOver &) = delete;
    HandedOver &operator=(const HandedOver &) = delete;
    HandedOver &operator=(HandedOver &&) = delete;
    ~HandedOver() { mark_taken_over(this); }

    void operator()()
    {
        mark_taken_over(this);
        work_();
    }

private:
    Work work_;
};

} // namespace post_to_detail

// Runs `work` on the thread `receiver` lives in, from its event loop, after what was posted to it
// before; dropped if `receiver` goes first.
template<typename Work>
void post_to(QObject *receiver, Work work)
{
    QMetaObject::invokeMethod(receiver,
                              post_to_detail::HandedOver<Work>(std::move(work)),
                              Qt::QueuedConnection);
}
