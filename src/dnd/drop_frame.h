#pragma once

#include <QFrame>
#include <QStringList>

// The drop zone: the frame that files and folders are dropped onto. Its labels take no drops of
// their own, so drops over them land here too.
class DropFrame : public QFrame
{
    Q_OBJECT
public:
    explicit DropFrame(QWidget *parent = nullptr);

signals:
    // The dropped paths in the order delivered, not yet checked in any way.
    void paths_dropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
