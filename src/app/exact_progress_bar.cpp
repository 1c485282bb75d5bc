#include "app/exact_progress_bar.h"

#include <cmath>

namespace {
constexpr int STEPS_PER_PERCENT = 1000;
}

ExactProgressBar::ExactProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100 * STEPS_PER_PERCENT);
    setTextVisible(false);
}

void ExactProgressBar::set_percent(double percent)
{
    percent_ = percent;
    setValue(int(std::lround(percent * STEPS_PER_PERCENT)));
}
