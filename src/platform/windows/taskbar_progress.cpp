#include "platform/windows/taskbar_progress.h"

#include <shobjidl.h>
#include <windows.h>

namespace {

constexpr ULONGLONG PROGRESS_STEPS = 10000;

// The taskbar's interface, made once; null where there is no taskbar to talk to.
ITaskbarList3 *taskbar()
{
    static ITaskbarList3 *const list = [] {
        ITaskbarList3 *made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList,
                                    nullptr,
                                    CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3,
                                    reinterpret_cast<void **>(&made)))
            || FAILED(made->HrInit())) {
            if (made)
                made->Release();
            return static_cast<ITaskbarList3 *>(nullptr);
        }
        return made;
    }();
    return list;
}

} // namespace

bool set_taskbar_progress(HWND__ *window, double fraction)
{
    ITaskbarList3 *list = taskbar();
    if (!window || !list)
        return false;
    const double clamped = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    return SUCCEEDED(list->SetProgressState(window, TBPF_NORMAL))
           && SUCCEEDED(
               list->SetProgressValue(window, ULONGLONG(clamped * PROGRESS_STEPS), PROGRESS_STEPS));
}

bool clear_taskbar_progress(HWND__ *window)
{
    ITaskbarList3 *list = taskbar();
    return window && list && SUCCEEDED(list->SetProgressState(window, TBPF_NOPROGRESS));
}
