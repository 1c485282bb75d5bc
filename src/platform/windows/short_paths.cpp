#include "platform/windows/short_paths.h"

#include <windows.h>

std::wstring short_path_name(const std::wstring &path)
{
    const DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return {};
    std::wstring shortened(length, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), shortened.data(), length);
    if (written == 0 || written >= length)
        return {};
    shortened.resize(written);
    return shortened;
}
