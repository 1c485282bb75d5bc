#pragma once

#include "dnd/find_videos.h"
#include "threads/owned_thread.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// Finds the videos among dropped paths on a thread of its own, so that a big or slow folder does not
// hold up the window, and reports through its signals. One search counts at a time: a new one, or
// cancel(), makes the running one's reports stop at once, and it ends after the folder it is
// listing. Destroying the object ends every search, waiting briefly for each: a search blocked in a
// listing that does not answer is left behind, since it writes nothing and its reports find no
// receiver.
class VideoSearch : public QObject
{
    Q_OBJECT
public:
    explicit VideoSearch(QObject *parent = nullptr);
    ~VideoSearch() override;

    // How folders are listed; the system's fastest way unless set.
    void set_folder_scan(FolderScan scan) { scan_ = scan; }
    // Starts a search with find_videos(), ending the one running.
    void start(const QStringList &paths, PassOver pass_over);
    void cancel();
    bool running() const { return current_search_ != 0; }

signals:
    // The videos found so far: after the first folder, then at most a few times a second.
    void found_so_far(qsizetype count);
    // The last signal of a search that was not cancelled; the search is over when it arrives.
    void finished(const QStringList &videos);

private:
    struct Search
    {
        std::unique_ptr<OwnedThread> thread;
        quint64 id = 0;
    };
    struct Mailbox;
    void forget_ended(quint64 id);

    FolderScan scan_;
    quint64 searches_started_ = 0;
    quint64 current_search_ = 0; // the one whose reports count, 0 when none
    // Where the searches' threads post their reports, closed when this object goes.
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<Search> searches_; // every search whose thread has not been closed
};
