#include "platform/desktop_hooks.h"

#include <QApplication>

namespace {

// A desktop reached neither over the session bus nor through Win32: only Qt's own alert.
class PlainDesktopHooks final : public NoDesktopHooks
{
public:
    void request_attention(QWidget *window) override { QApplication::alert(window); }
};

} // namespace

std::unique_ptr<DesktopHooks> make_system_desktop_hooks()
{
    return std::make_unique<PlainDesktopHooks>();
}
