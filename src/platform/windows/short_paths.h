#pragma once

#include <string>

// The short (8.3) form of an existing path, which holds no letter outside ASCII: programs that
// open files through the system's old code page can open it whatever the long path's letters.
// Empty when the volume keeps no short names, or the path does not exist.
std::wstring short_path_name(const std::wstring &path);
