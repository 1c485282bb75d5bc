#pragma once

#include <QProgressBar>

// A 0 to 100 progress bar that keeps the exact value it was given (33.333... after one file of
// three) and draws it at a finer step than whole percents.
class ExactProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit ExactProgressBar(QWidget *parent = nullptr);

    void set_percent(double percent);
    double percent() const { return percent_; }

private:
    double percent_ = 0.0;
};
