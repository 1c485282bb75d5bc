#pragma once

class QWidget;

// The window's whole look: its colours, fonts and the one style sheet, keyed by object names. The
// focused widget is marked once the keyboard is in use there, and no longer after a mouse press.
void apply_style(QWidget *window);

// The colour in which the drop text is drawn, by what it tells.
enum class DropTextTone { Idle, Count, Converting };
void set_drop_text_tone(QWidget *drop_label, DropTextTone tone);

// The folder button's text colour once a folder has been chosen.
void mark_folder_chosen(QWidget *folder_button);
