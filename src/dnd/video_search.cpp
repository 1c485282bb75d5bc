#include "dnd/video_search.h"

#include "threads/post_to.h"

#include <QElapsedTimer>
#include <QMutex>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Often enough to see the count move, seldom enough to cost the window nothing.
constexpr qint64 REPORT_INTERVAL_MS = 250;

} // namespace

// The only way from a search's thread to the object: a thread left behind when the object went
// finds the mailbox closed instead of a dangling receiver.
struct VideoSearch::Mailbox
{
    template<typename Report>
    void post(Report report)
    {
        QMutexLocker lock(&guard);
        if (receiver)
            post_to(receiver, std::move(report));
    }
    void close()
    {
        QMutexLocker lock(&guard);
        receiver = nullptr;
    }

    QMutex guard;
    VideoSearch *receiver = nullptr;
};

VideoSearch::VideoSearch(QObject *parent)
    : QObject(parent)
    , scan_(system_folder_scan())
    , mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->receiver = this;
}

VideoSearch::~VideoSearch()
{
    cancel();
    mailbox_->close();
    const QDeadlineTimer deadline(OwnedThread::BRIEF_WAIT);
    for (Search &search : searches_)
        search.thread->close(deadline);
}

void VideoSearch::start(const QStringList &paths, PassOver pass_over)
{
    cancel();
    const quint64 id = ++searches_started_;
    current_search_ = id;
    auto search = [this, id, mailbox = mailbox_, paths, pass_over, scan = scan_](
                      const OwnedThread::StopFlag &stop) {
        // The first count goes out at once, the next ones no sooner than the interval.
        QElapsedTimer since_report;
        const auto report = [&](qsizetype found) {
            if (stop)
                return false;
            if (!since_report.isValid() || since_report.elapsed() >= REPORT_INTERVAL_MS) {
                since_report.start();
                mailbox->post([this, id, found] {
                    if (id == current_search_)
                        emit found_so_far(found);
                });
            }
            return true;
        };
        QStringList videos = find_videos(paths, scan, pass_over, report);
        if (!stop)
            mailbox->post([this, id, videos = std::move(videos)] {
                if (id != current_search_)
                    return;
                current_search_ = 0;
                emit finished(videos);
            });
        mailbox->post([this, id] { forget_ended(id); });
    };
    searches_.push_back({std::make_unique<OwnedThread>(u"tavrin search"_s, search), id});
    searches_.back().thread->start();
}

// A search stuck in a slow folder is not waited for: its thread is closed once it ends.
void VideoSearch::cancel()
{
    current_search_ = 0;
    for (Search &search : searches_)
        search.thread->request_stop();
}

void VideoSearch::forget_ended(quint64 id)
{
    const auto ended = std::find_if(searches_.begin(), searches_.end(), [id](const Search &s) {
        return s.id == id;
    });
    if (ended != searches_.end())
        searches_.erase(ended);
}
