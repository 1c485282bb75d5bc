#include "dnd/drop_frame.h"

#include "dnd/drop_paths.h"

#include <QAccessibleWidget>
#include <QDropEvent>
#include <QKeyEvent>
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

// A frame is a plain grouping to screen readers; this one does something when pressed.
class DropFrameAccessible final : public QAccessibleWidget
{
public:
    explicit DropFrameAccessible(DropFrame *frame)
        : QAccessibleWidget(frame, QAccessible::Button)
    {}

    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    // Queued, so that the file chooser, which holds up the event loop, does not also hold up the
    // screen reader waiting for its request to return.
    void doAction(const QString &action_name) override
    {
        if (action_name != pressAction()) {
            QAccessibleWidget::doAction(action_name);
            return;
        }
        QMetaObject::invokeMethod(static_cast<DropFrame *>(widget()),
                                  &DropFrame::clicked,
                                  Qt::QueuedConnection);
    }
};

QAccessibleInterface *drop_frame_accessible(const QString &, QObject *object)
{
    if (auto *frame = qobject_cast<DropFrame *>(object))
        return new DropFrameAccessible(frame);
    return nullptr;
}

bool presses(const QKeyEvent &event)
{
    if (event.isAutoRepeat() || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int key = event.key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

DropFrame::DropFrame(QWidget *parent)
    : QFrame(parent)
{
    [[maybe_unused]] static const bool factory_installed = [] {
        QAccessible::installFactory(drop_frame_accessible);
        return true;
    }();
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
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

void DropFrame::keyPressEvent(QKeyEvent *event)
{
    if (!presses(*event)) {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    emit clicked();
}
