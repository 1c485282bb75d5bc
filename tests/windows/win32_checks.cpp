// Runs the program's Win32 code for real, on Windows or under Wine. Every case in CASES runs and
// says whether it held; only when all of them did is the exit status 0 and the last line
// EVERY_CASE_HELD. Both are needed: when wineserver crashes, the program ends with status 0.
#include "platform/windows/console_window.h"
#include "platform/windows/keep_awake.h"
#include "platform/windows/processes.h"
#include "platform/windows/short_paths.h"
#include "platform/windows/taskbar_progress.h"

#include <ole2.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr char EVERY_CASE_HELD[] = "every case held";

// Started with this argument, the program only reports its own start-up information.
constexpr wchar_t REPORT_STARTUP[] = L"--report-startup";

// Started with these, the program stands in for Tavrin and its converter: a "parent", which joins
// the job when asked to, starts a "grandchild" that only waits, and writes the grandchild's id to
// its standard output.
constexpr wchar_t PARENT_IN_JOB[] = L"--parent-in-job";
constexpr wchar_t PARENT_WITHOUT_JOB[] = L"--parent-without-job";
constexpr wchar_t GRANDCHILD[] = L"--grandchild";

// Long enough to outlive every case; short enough that a grandchild left behind goes on its own.
constexpr DWORD GRANDCHILD_LIFETIME_MS = 60000;

// How long a grandchild may take to end once its parent is killed in the job; without the job it
// must still run this long after.
constexpr DWORD GRANDCHILD_GRACE_MS = 1000;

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

// Says what a case found out without deciding it, indented under the case's name.
void note(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::printf("  note: ");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
}

// Where this program lives, to start it again; empty when that cannot be told.
std::wstring own_path()
{
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return {};
    return std::wstring(self, length);
}

// Starts this program again the way the converter is started from a program without a console:
// its standard streams on the null device, no console window, and the start-up information passed
// through `prepare` last. The show state starts as SW_SHOWNORMAL rather than zero, which is SW_HIDE,
// so that only `prepare` can hide the window. Returns the child's report, or 0xFFFFFFFF when it
// could not run.
DWORD child_startup_report(void (*prepare)(STARTUPINFOW *))
{
    const std::wstring self = own_path();
    if (self.empty())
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

    std::wstring command_line = L"\"" + self + L"\" " + REPORT_STARTUP;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(self.c_str(),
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

// The version of Wine underneath, or null on Windows itself.
const char *wine_version()
{
    using Version = const char *(__cdecl *) ();
    const auto version = reinterpret_cast<Version>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    return version ? version() : nullptr;
}

// A top-level window of a class of its own, as Qt makes them; null when none could be made.
HWND make_top_level_window()
{
    static const ATOM window_class = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"TavrinChecksWindow";
        return RegisterClassExW(&description);
    }();
    if (!window_class)
        return nullptr;
    const HWND window = CreateWindowExW(0,
                                        MAKEINTATOM(window_class),
                                        L"win32_checks",
                                        WS_OVERLAPPEDWINDOW,
                                        CW_USEDEFAULT,
                                        CW_USEDEFAULT,
                                        320,
                                        200,
                                        nullptr,
                                        nullptr,
                                        GetModuleHandleW(nullptr),
                                        nullptr);
    if (window)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

bool taskbar_progress()
{
    // Qt sets COM up this way on its GUI thread before any window exists.
    const HRESULT com = OleInitialize(nullptr);
    if (FAILED(com))
        return fail("OleInitialize failed: %#lx", static_cast<unsigned long>(com));

    bool held = true;
    if (const HWND window = make_top_level_window()) {
        // Outside 0 to 1 as well: a batch's count can run past its total.
        for (const double fraction : {0.0, 0.25, 1.0, 1.5, -0.5}) {
            if (!set_taskbar_progress(window, fraction))
                held = fail("set_taskbar_progress answered false for %g", fraction);
        }
        if (!clear_taskbar_progress(window))
            held = fail("clear_taskbar_progress answered false");
        DestroyWindow(window);
    } else {
        held = fail("no top-level window could be made: error %lu", GetLastError());
    }

    if (set_taskbar_progress(nullptr, 0.5) || clear_taskbar_progress(nullptr))
        held = fail("without a window, both should answer false");

    // A window that no longer exists tells whether the taskbar looks at the window at all.
    // Windows is not bound to refuse it, so this decides nothing, but says what was proven.
    if (const HWND gone = make_top_level_window()) {
        DestroyWindow(gone);
        if (set_taskbar_progress(gone, 0.5)) {
            const char *wine = wine_version();
            note("the taskbar%s%s accepts progress for a window that no longer exists: it does "
                 "not look at the window, so its acceptance proves only that the calls reached "
                 "it and were not refused, not that a button shows them",
                 wine ? " of Wine " : "",
                 wine ? wine : "");
        }
    }
    OleUninitialize();
    return held;
}

// Starts this program again with `mode`, its standard output on `output` when that is given.
// Handles are inherited, as QProcess passes them to the converter. Returns the process, or null
// information when it could not start.
PROCESS_INFORMATION start_self(const wchar_t *mode, HANDLE output)
{
    PROCESS_INFORMATION process{};
    const std::wstring self = own_path();
    if (self.empty())
        return process;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring command_line = L"\"" + self + L"\" " + mode;
    if (!CreateProcessW(self.c_str(),
                        command_line.data(),
                        nullptr,
                        nullptr,
                        TRUE,
                        CREATE_UNICODE_ENVIRONMENT,
                        nullptr,
                        nullptr,
                        &startup,
                        &process))
        return PROCESS_INFORMATION{};
    CloseHandle(process.hThread);
    process.hThread = nullptr;
    return process;
}

// The parent's side: joins the job when asked to, starts the grandchild and writes
// "<join error> <grandchild id>", then waits to be killed.
int run_parent(bool in_job)
{
    const unsigned long join_error = in_job ? join_kill_on_close_job() : 0;
    const PROCESS_INFORMATION grandchild = start_self(GRANDCHILD, nullptr);
    std::printf("%lu %lu\n", join_error, grandchild.dwProcessId);
    std::fflush(stdout);
    Sleep(GRANDCHILD_LIFETIME_MS);
    return 0;
}

// The parent's one line, up to its end or the pipe's.
std::string read_line(HANDLE pipe)
{
    std::string line;
    char character = 0;
    DWORD got = 0;
    while (ReadFile(pipe, &character, 1, &got, nullptr) && got == 1 && character != '\n')
        line += character;
    return line;
}

enum class Grandchild { Ended, Ran, Unknown };

// Runs a parent, kills it once it has started its grandchild, and tells what became of the
// grandchild GRANDCHILD_GRACE_MS after the kill. The grandchild is ended afterwards either way.
Grandchild grandchild_after_parent_killed(bool in_job)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inheritable, 0)) {
        fail("no pipe: error %lu", GetLastError());
        return Grandchild::Unknown;
    }
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    const PROCESS_INFORMATION parent = start_self(in_job ? PARENT_IN_JOB : PARENT_WITHOUT_JOB,
                                                  writing);
    const DWORD start_error = GetLastError();
    CloseHandle(writing);
    if (!parent.hProcess) {
        CloseHandle(reading);
        fail("the parent did not start: error %lu", start_error);
        return Grandchild::Unknown;
    }
    const std::string line = read_line(reading);
    CloseHandle(reading);

    unsigned long join_error = 0;
    unsigned long pid = 0;
    const bool reported = std::sscanf(line.c_str(), "%lu %lu", &join_error, &pid) == 2 && pid != 0;
    // Opened while the parent lives, so that the id cannot pass to another process while
    // process_exists looks at it.
    HANDLE grandchild = reported ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid)
                                 : nullptr;
    const DWORD open_error = GetLastError();

    const ULONGLONG killed = GetTickCount64();
    TerminateProcess(parent.hProcess, 1);
    WaitForSingleObject(parent.hProcess, INFINITE);
    CloseHandle(parent.hProcess);

    Grandchild outcome = Grandchild::Unknown;
    if (!reported) {
        fail("the parent reported no grandchild: \"%s\"", line.c_str());
    } else if (join_error != 0) {
        fail("joining the job failed: error %lu", join_error);
    } else if (!grandchild) {
        fail("the grandchild %lu could not be opened: error %lu", pid, open_error);
    } else {
        const ULONGLONG deadline = killed + GRANDCHILD_GRACE_MS;
        const ULONGLONG now = GetTickCount64();
        const bool ended = WaitForSingleObject(grandchild,
                                               now < deadline ? DWORD(deadline - now) : 0)
                           == WAIT_OBJECT_0;
        const ULONGLONG after = GetTickCount64() - killed;
        const bool exists = process_exists(pid);
        std::printf("  %s the job, the grandchild %s %llu ms after its parent was killed\n",
                    in_job ? "in" : "without",
                    ended ? "had ended" : "still ran",
                    after);
        if (exists == ended) {
            fail("process_exists(%lu) answered %s for a grandchild that %s",
                 pid,
                 exists ? "true" : "false",
                 ended ? "had ended" : "still ran");
        } else {
            outcome = ended ? Grandchild::Ended : Grandchild::Ran;
        }
    }
    if (grandchild) {
        TerminateProcess(grandchild, 1);
        WaitForSingleObject(grandchild, INFINITE);
        CloseHandle(grandchild);
    }
    return outcome;
}

bool kill_on_close_job()
{
    // OpenProcess refuses id 0 as it refuses an id that names no process. The id of a process that
    // has just ended would not do: under Wine it can still be opened.
    if (process_exists(0))
        return fail("process_exists(0) answered true, yet no process can be opened by that id");

    // Without the job the grandchild must outlive its parent, or the run in the job could hold
    // whether the job works or not.
    switch (grandchild_after_parent_killed(false)) {
    case Grandchild::Unknown:
        return false;
    case Grandchild::Ended:
        return fail("without the job, the grandchild should outlive its parent");
    case Grandchild::Ran:
        break;
    }
    switch (grandchild_after_parent_killed(true)) {
    case Grandchild::Unknown:
        return false;
    case Grandchild::Ran:
        return fail("in the job, the grandchild should end within %lu ms of its parent",
                    GRANDCHILD_GRACE_MS);
    case Grandchild::Ended:
        break;
    }
    return true;
}

// A folder named in Hebrew, as under a Hebrew user name, has a short name in ASCII by which a
// program that opens files through the old code page finds what is in it.
bool short_paths()
{
    wchar_t temporary[MAX_PATH];
    if (GetTempPathW(MAX_PATH, temporary) == 0)
        return fail("no temporary folder");
    const std::wstring folder = std::wstring(temporary) + L"\x05D2\x05D5\x05E4\x05E0\x05D9\x05DD 1";
    const std::wstring file = folder + L"\\font.ttf";
    CreateDirectoryW(folder.c_str(), nullptr);
    const HANDLE created = CreateFileW(file.c_str(),
                                       GENERIC_WRITE,
                                       0,
                                       nullptr,
                                       CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return fail("cannot create a file in a folder named in Hebrew");
    CloseHandle(created);
    const std::wstring shortened = short_path_name(folder);
    bool held = true;
    if (shortened.empty()) {
        held = fail("no short name for a folder named in Hebrew");
    } else {
        std::string narrow;
        for (const wchar_t character : shortened) {
            if (character >= 0x80)
                held = fail("the short name holds a letter outside ASCII");
            narrow += char(character);
        }
        if (held && GetFileAttributesA((narrow + "\\font.ttf").c_str()) == INVALID_FILE_ATTRIBUTES)
            held = fail("the file is not found through the short name %s", narrow.c_str());
    }
    if (!short_path_name(folder + L"\\gone").empty())
        held = fail("a short name for a path that does not exist");
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    return held;
}

struct Case
{
    const char *name;
    bool (*run)();
};

constexpr Case CASES[] = {
    {"hidden_console", hidden_console},
    {"keep_awake", keep_awake},
    {"taskbar_progress", taskbar_progress},
    {"kill_on_close_job", kill_on_close_job},
    {"short_paths", short_paths},
};

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 2 && std::wcscmp(argv[1], REPORT_STARTUP) == 0)
        return static_cast<int>(report_startup());
    if (argc == 2 && std::wcscmp(argv[1], GRANDCHILD) == 0) {
        Sleep(GRANDCHILD_LIFETIME_MS);
        return 0;
    }
    if (argc == 2
        && (std::wcscmp(argv[1], PARENT_IN_JOB) == 0
            || std::wcscmp(argv[1], PARENT_WITHOUT_JOB) == 0))
        return run_parent(std::wcscmp(argv[1], PARENT_IN_JOB) == 0);

    int failed = 0;
    for (const Case &test_case : CASES) {
        const bool held = test_case.run();
        std::printf("%s %s\n", held ? "PASS" : "FAIL", test_case.name);
        std::fflush(stdout);
        failed += held ? 0 : 1;
    }
    if (failed != 0)
        return 1;
    std::printf("%s\n", EVERY_CASE_HELD);
    return 0;
}
