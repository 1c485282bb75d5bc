#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Boxes and choosers speak Hebrew, so they read right to left, whatever their parent does.
void read_right_to_left(QWidget *dialog)
{
    dialog->setLayoutDirection(Qt::RightToLeft);
}

void show_box(QWidget *parent,
              QMessageBox::Icon icon,
              const QString &title,
              const QString &text,
              const QString &details = {})
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    read_right_to_left(&box);
    box.setDetailedText(details);
    box.exec();
}

} // namespace

QStringList QtDialogs::pick_files(QWidget *parent, const QString &filter)
{
    QFileDialog chooser(parent, QString(), QString(), filter);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    read_right_to_left(&chooser);
    return chooser.exec() == QDialog::Accepted ? chooser.selectedFiles() : QStringList();
}

QString QtDialogs::pick_folder(QWidget *parent)
{
    QFileDialog chooser(parent);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    read_right_to_left(&chooser);
    return chooser.exec() == QDialog::Accepted ? chooser.selectedFiles().value(0) : QString();
}

void QtDialogs::warn(QWidget *parent,
                     const QString &title,
                     const QString &text,
                     const QString &details)
{
    show_box(parent, QMessageBox::Warning, title, text, details);
}

void QtDialogs::inform(QWidget *parent, const QString &title, const QString &text)
{
    show_box(parent, QMessageBox::Information, title, text);
}
