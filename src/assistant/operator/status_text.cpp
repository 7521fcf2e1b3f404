/*
 * Stamps an assigned text with the next number of one program-wide atomic counter.
 */
#include "assistant/operator/status_text.h"

#include <atomic>

namespace {

std::atomic<quint64> lastStatusSetting{0};

}  // namespace

StatusText& StatusText::operator=(const QString& text)
{
    value = text;
    setAt = ++lastStatusSetting;
    return *this;
}
