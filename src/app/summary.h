#pragma once

#include <QString>

struct BatchReport;

// The box that ends a batch: information when every file converted, a warning naming the others.
struct SummaryMessage
{
    bool is_warning = false;
    QString title;
    QString text;
};

SummaryMessage summary_message(const BatchReport &report);
