// Prints what a window of another program says: the title of the shown top-level window whose title
// begins with TITLE, then the text of each of its child windows, one a line, in UTF-8. The tests
// read the setup's pages and its message boxes with it, which Wine's message boxes do not copy to
// the clipboard. Exits with 1 when no such window is shown.
//   window_texts TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void print_line(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8,
                                         0,
                                         text.data(),
                                         static_cast<int>(text.size()),
                                         nullptr,
                                         0,
                                         nullptr,
                                         nullptr);
    std::string line(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8,
                        0,
                        text.data(),
                        static_cast<int>(text.size()),
                        line.data(),
                        size,
                        nullptr,
                        nullptr);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// WM_GETTEXT rather than GetWindowText, which reads no control of another program.
std::wstring text_of(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window,
                             WM_GETTEXT,
                             text.size(),
                             reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG,
                             5000,
                             &copied))
        return {};
    text.resize(copied);
    return text;
}

BOOL CALLBACK print_child(HWND child, LPARAM)
{
    if (IsWindowVisible(child)) {
        const std::wstring text = text_of(child);
        if (!text.empty())
            print_line(text);
    }
    return TRUE;
}

struct Search
{
    std::wstring title;
    HWND found;
    std::wstring found_title;
};

BOOL CALLBACK match_title(HWND window, LPARAM search_address)
{
    auto *search = reinterpret_cast<Search *>(search_address);
    if (!IsWindowVisible(window))
        return TRUE;
    std::wstring title = text_of(window);
    if (title.starts_with(search->title)) {
        search->found = window;
        search->found_title = std::move(title);
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_texts TITLE\n");
        return 2;
    }
    Search search{argv[1], nullptr, {}};
    EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    print_line(search.found_title);
    EnumChildWindows(search.found, print_child, 0);
    return 0;
}
