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
    const int value = int(std::lround(percent * STEPS_PER_PERCENT));
    if (value == this->value())
        return;
    setValue(value);
    // The bar on its own repaints only once its value has moved by a block of the style's chunk
    // width, 9 pixels in most styles: a long file would creep forward in jumps many seconds apart.
    update();
}
