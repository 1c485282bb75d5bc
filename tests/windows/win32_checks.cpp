// Runs the program's Win32 code for real, on Windows or under Wine. Every case in CASES runs and
// says whether it held; the exit status is 0 only when all of them did.
#include "app/keep_awake_win.h"
#include "conversion/hidden_console_win.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Started with this argument, the program only reports its own start-up information.
constexpr wchar_t REPORT_STARTUP[] = L"--report-startup";

// The exit status of a child started with REPORT_STARTUP: the start-up flags of interest in the
// high half, the window's show state in the low half.
constexpr DWORD REPORTED_FLAGS = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;

DWORD report_startup()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & REPORTED_FLAGS) << 16 | startup.wShowWindow;
}

// Says what went wrong, indented under the case's name, and answers false.
bool fail(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::printf("  ");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
    return false;
}

// Starts this program again the way the converter is started from a program without a console:
// its standard streams on the null device, no console window, and the start-up information passed
// through `prepare` last. The show state starts as SW_SHOWNORMAL rather than zero, which is SW_HIDE,
// so that only `prepare` can hide the window. Returns the child's report, or 0xFFFFFFFF when it
// could not run.
DWORD child_startup_report(void (*prepare)(STARTUPINFOW *))
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 0xFFFFFFFF;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE null_device = CreateFileW(L"NUL",
                                     GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable,
                                     OPEN_EXISTING,
                                     0,
                                     nullptr);
    if (null_device == INVALID_HANDLE_VALUE)
        return 0xFFFFFFFF;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device;
    startup.hStdOutput = null_device;
    startup.hStdError = null_device;
    startup.wShowWindow = SW_SHOWNORMAL;
    if (prepare)
        prepare(&startup);

    std::wstring command_line = L"\"" + std::wstring(self) + L"\" " + REPORT_STARTUP;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(self,
                                        command_line.data(),
                                        nullptr,
                                        nullptr,
                                        TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                        nullptr,
                                        nullptr,
                                        &startup,
                                        &process);
    CloseHandle(null_device);
    if (!started)
        return 0xFFFFFFFF;
    DWORD report = 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &report);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return report;
}

bool hidden_console()
{
    // Started without the setting, the child must read what it was given, or the case below
    // would hold whatever hide_console_window did.
    const DWORD plain_expected = STARTF_USESTDHANDLES << 16 | SW_SHOWNORMAL;
    const DWORD plain = child_startup_report(nullptr);
    if (plain != plain_expected)
        return fail("a child started without the setting should report %#lx, it reported %#lx",
                    plain_expected,
                    plain);

    // The redirected streams must survive: the converter's chatter goes to the null device.
    const DWORD expected = (STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES) << 16 | SW_HIDE;
    const DWORD hidden = child_startup_report(hide_console_window);
    if (hidden != expected)
        return fail("the child should report %#lx, it reported %#lx", expected, hidden);
    return true;
}

// SetThreadExecutionState answers with the state it replaces, so setting the state that should
// hold reads the current one and leaves it as it should be.
EXECUTION_STATE state_replacing(EXECUTION_STATE expected)
{
    return SetThreadExecutionState(expected);
}

bool keep_awake()
{
    if (!SetThreadExecutionState(ES_CONTINUOUS))
        return fail("clearing the execution state failed: error %lu", GetLastError());

    const EXECUTION_STATE awake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
    set_system_kept_awake(true);
    const EXECUTION_STATE while_awake = state_replacing(awake);
    if (while_awake != awake)
        return fail("kept awake, the execution state should be %#lx, it was %#lx",
                    awake,
                    while_awake);

    set_system_kept_awake(false);
    const EXECUTION_STATE after = state_replacing(ES_CONTINUOUS);
    if (after != ES_CONTINUOUS)
        return fail("released, the execution state should be %#lx, it was %#lx",
                    ES_CONTINUOUS,
                    after);
    return true;
}

struct Case
{
    const char *name;
    bool (*run)();
};

constexpr Case CASES[] = {
    {"hidden_console", hidden_console},
    {"keep_awake", keep_awake},
};

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 2 && std::wcscmp(argv[1], REPORT_STARTUP) == 0)
        return static_cast<int>(report_startup());

    int failed = 0;
    for (const Case &test_case : CASES) {
        const bool held = test_case.run();
        std::printf("%s %s\n", held ? "PASS" : "FAIL", test_case.name);
        std::fflush(stdout);
        failed += held ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
