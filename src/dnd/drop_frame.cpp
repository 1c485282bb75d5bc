#include "dnd/drop_frame.h"

#include "dnd/drop_paths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

bool may_carry_paths(const QDropEvent &event)
{
    const QMimeData *data = event.mimeData();
    return data && (data->hasUrls() || data->hasText());
}

// A source told that its files were moved (Shift held in a file manager) may delete them; the
// converter only reads them, so the drop is always taken as a copy when the source allows one.
void accept_as_copy(QDropEvent &event)
{
    if (event.possibleActions() & Qt::CopyAction) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.acceptProposedAction();
    }
}

} // namespace

DropFrame::DropFrame(QWidget *parent)
    : QFrame(parent)
{
    setAcceptDrops(true);
}

void DropFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (may_carry_paths(*event))
        accept_as_copy(*event);
}

// The toolkit proposes an action afresh on every move, from the keys held at that moment.
void DropFrame::dragMoveEvent(QDragMoveEvent *event)
{
    if (may_carry_paths(*event))
        accept_as_copy(*event);
}

void DropFrame::dropEvent(QDropEvent *event)
{
    if (!may_carry_paths(*event))
        return;
    const QStringList paths = dropped_paths(*event->mimeData());
    accept_as_copy(*event);
    emit paths_dropped(paths);
}

void DropFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    emit clicked();
}
