#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QStringList QtDialogs::pick_files(QWidget *parent, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
}

QString QtDialogs::pick_folder(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent);
}

void QtDialogs::warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::inform(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}
