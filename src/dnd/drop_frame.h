#pragma once

#include <QFrame>
#include <QStringList>

// The drop zone: the frame that files and folders are dropped onto and that opens the file chooser
// when pressed. Its labels take no drops or clicks of their own, so those over them land here too;
// a child that sets Qt::WA_NoMousePropagation keeps its clicks. It takes the keyboard focus and is
// a button to screen readers, so that it can be pressed without a mouse.
class DropFrame : public QFrame
{
    Q_OBJECT
public:
    explicit DropFrame(QWidget *parent = nullptr);

signals:
    // The dropped paths in the order delivered, not yet checked in any way.
    void paths_dropped(const QStringList &paths);
    // A left click on the frame or on a child that lets the click through; Enter or Space while the
    // frame has the focus; a screen reader's press.
    void clicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
