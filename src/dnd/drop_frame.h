#pragma once

#include <QFrame>

// The drop zone: the frame that files and folders are dropped onto.
class DropFrame : public QFrame
{
    Q_OBJECT
public:
    explicit DropFrame(QWidget *parent = nullptr);
};
