#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The modal choosers and message boxes the window opens, behind one seam so tests can answer them.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Several existing files; empty when cancelled.
    virtual QStringList pick_files(QWidget *parent, const QString &filter) = 0;
    // One folder; empty when cancelled.
    virtual QString pick_folder(QWidget *parent) = 0;
    // `details`, when given, is shown behind the box's details button.
    virtual void warn(QWidget *parent,
                      const QString &title,
                      const QString &text,
                      const QString &details = {})
        = 0;
    virtual void inform(QWidget *parent, const QString &title, const QString &text) = 0;
};

class QtDialogs final : public Dialogs
{
public:
    QStringList pick_files(QWidget *parent, const QString &filter) override;
    QString pick_folder(QWidget *parent) override;
    void warn(QWidget *parent,
              const QString &title,
              const QString &text,
              const QString &details = {}) override;
    void inform(QWidget *parent, const QString &title, const QString &text) override;
};
