#pragma once

#include <QString>

class QWidget;

// What a screen reader says for a visible text: the words without their emoji, on one line.
QString spoken(const QString &text);

// Gives every widget of the window, found by its object name, a Hebrew name and description.
void describe_for_screen_readers(QWidget *window);
