#include "app/window_view_model.h"

#include "app/counts.h"
#include "app/screen_reader.h"
#include "app/throttle.h"

#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QString idle_drop_text()
{
    return u"גרור תיקייה או סרטונים לכאן\n\nאו לחץ לבחירה ידנית"_s;
}

WindowViewModel::WindowViewModel(QObject *parent)
    : QObject(parent)
    // Ten times a second: a flood of short files still reads as steady progress, and the window's
    // thread, refitting and repainting the text each time, leaves the processor to the converters.
    // (On Windows, 20 ms or less would be a multimedia timer, a thread started anew for each run.)
    , batch_view_pace_(new Throttle(
          100ms, [this] { show_batch_view(); }, this))
    , time_left_pace_(new Throttle(
          1s, [this] { show_time_left(); }, this))
    , drop_text_(idle_drop_text())
    , folder_name_(u"📍 בחר לאן לשמור את הקבצים המוכנים"_s)
{}

void WindowViewModel::select(const QStringList &videos)
{
    selection_ = videos;
    update_drop();
    update_convert_enabled();
}

void WindowViewModel::join_batch(const QStringList &videos)
{
    selection_ += videos;
    update_drop();
}

void WindowViewModel::select_after_batch(const QStringList &videos)
{
    selection_after_batch_ += videos;
}

void WindowViewModel::set_output_folder(const QString &folder)
{
    output_folder_ = folder;
    folder_lead_ = u"📍 יעד: "_s;
    folder_name_ = QFileInfo(folder).fileName();
    emit folder_changed();
    update_convert_enabled();
}

void WindowViewModel::search_started()
{
    searching_ = true;
    found_so_far_ = 0;
    update_drop();
    update_convert_enabled();
}

void WindowViewModel::found_so_far(qsizetype count)
{
    found_so_far_ = count;
    update_drop();
}

void WindowViewModel::search_ended()
{
    searching_ = false;
    update_drop();
    update_convert_enabled();
}

void WindowViewModel::batch_started()
{
    batch_running_ = true;
    update_convert_enabled();
    hide_time_left();
    progress(0.0);
    emit batch_running_changed(true);
}

void WindowViewModel::file_started(int index, int total, const QString &name)
{
    now_converting_ = {index, total, name};
    batch_view_pace_->request();
}

void WindowViewModel::total_changed(int total)
{
    now_converting_.total = total;
    batch_view_pace_->request();
}

void WindowViewModel::progress(double percent)
{
    percent_ = percent;
    percent_waiting_ = true;
    batch_view_pace_->request();
}

// A new guess shows at once, unless the last one came less than a second ago: then it waits for
// the second to be over, and the guesses that come meanwhile take its place.
void WindowViewModel::time_left(double seconds)
{
    time_left_latest_ = time_left_text(seconds);
    time_left_pace_->request();
}

void WindowViewModel::batch_finished()
{
    // The last file and the full bar show before the batch's end.
    batch_view_pace_->flush();
    batch_running_ = false;
    emit batch_running_changed(false);
    hide_time_left();
    now_converting_ = {};
    selection_ = std::exchange(selection_after_batch_, {});
    update_drop();
    update_convert_enabled();
}

QString WindowViewModel::drop_spoken_name() const
{
    if (time_left_shown_.isEmpty())
        return spoken(drop_text_);
    return spoken(drop_text_ + u'\n' + time_left_shown_);
}

QString WindowViewModel::folder_spoken_name() const
{
    return spoken(folder_lead_ + folder_name_);
}

// The drop text tells what the window is busy with: a search, else the batch's file, else the
// selection.
void WindowViewModel::update_drop()
{
    if (searching_) {
        drop_text_ = searching_text(found_so_far_);
        drop_tone_ = DropTextTone::Count;
    } else if (now_converting_.index > 0) {
        drop_text_ = now_converting_text(now_converting_.index,
                                         now_converting_.total,
                                         now_converting_.name);
        drop_tone_ = DropTextTone::Converting;
    } else if (!selection_.isEmpty()) {
        drop_text_ = selection_text(selection_.size());
        drop_tone_ = DropTextTone::Count;
    } else {
        drop_text_ = idle_drop_text();
        drop_tone_ = DropTextTone::Idle;
    }
    emit drop_changed();
}

void WindowViewModel::update_convert_enabled()
{
    convert_enabled_ = !selection_.isEmpty() && !output_folder_.isEmpty() && !batch_running_
                       && !searching_;
    emit convert_enabled_changed(convert_enabled_);
}

void WindowViewModel::show_batch_view()
{
    update_drop();
    if (std::exchange(percent_waiting_, false))
        emit percent_changed(percent_);
}

void WindowViewModel::show_time_left()
{
    time_left_shown_ = time_left_latest_;
    emit time_left_changed();
}

void WindowViewModel::hide_time_left()
{
    time_left_pace_->cancel();
    time_left_shown_.clear();
    emit time_left_changed();
}
