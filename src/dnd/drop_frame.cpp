#include "dnd/drop_frame.h"

DropFrame::DropFrame(QWidget *parent)
    : QFrame(parent)
{}
