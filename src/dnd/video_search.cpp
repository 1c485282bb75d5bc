#include "dnd/video_search.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// Often enough to see the count move, seldom enough to cost the window nothing.
constexpr qint64 REPORT_INTERVAL_MS = 250;

} // namespace

VideoSearch::VideoSearch(QObject *parent)
    : QObject(parent)
    , scan_(system_folder_scan())
{}

VideoSearch::~VideoSearch()
{
    cancel();
    for (Search &search : searches_)
        search.thread->wait();
}

void VideoSearch::start(const QStringList &paths, PassOver pass_over)
{
    cancel();
    const quint64 id = ++searches_started_;
    current_search_ = id;
    auto abort = std::make_shared<std::atomic_bool>(false);
    // The thread posts its reports to this object, which joins every thread before it goes.
    auto *thread = QThread::create([this, id, abort, paths, pass_over, scan = scan_] {
        // The first count goes out at once, the next ones no sooner than the interval.
        QElapsedTimer since_report;
        const auto report = [&](qsizetype found) {
            if (*abort)
                return false;
            if (!since_report.isValid() || since_report.elapsed() >= REPORT_INTERVAL_MS) {
                since_report.start();
                QMetaObject::invokeMethod(
                    this,
                    [this, id, found] {
                        if (id == current_search_)
                            emit found_so_far(found);
                    },
                    Qt::QueuedConnection);
            }
            return true;
        };
        QStringList videos = find_videos(paths, scan, pass_over, report);
        if (*abort)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, id, videos = std::move(videos)] {
                if (id != current_search_)
                    return;
                current_search_ = 0;
                emit finished(videos);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, this, [this, thread] { forget_ended(thread); });
    searches_.push_back({std::unique_ptr<QThread>(thread), std::move(abort)});
    thread->start();
}

// A search stuck in a slow folder is not waited for: its thread is joined once it ends.
void VideoSearch::cancel()
{
    current_search_ = 0;
    for (Search &search : searches_)
        *search.abort = true;
}

void VideoSearch::forget_ended(QThread *thread)
{
    const auto ended = std::find_if(searches_.begin(), searches_.end(), [thread](const Search &s) {
        return s.thread.get() == thread;
    });
    if (ended == searches_.end())
        return;
    ended->thread->wait();
    searches_.erase(ended);
}
