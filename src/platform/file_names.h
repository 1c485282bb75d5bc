#pragma once

#include <QString>

#include <filesystem>

// The path as the system's file functions take it.
std::filesystem::path native_path(const QString &path);

// Two absolute, clean paths name one file exactly when their keys are equal: file names ignore
// letter case on Windows.
QString file_name_key(const QString &absolute_path);

// The file name of the program called `program`: "ffmpeg.exe" on Windows for "ffmpeg".
QString executable_file_name(const QString &program);

// The path in a form that a program which opens files through the system's old code page can open
// too: on Windows, a path with letters outside ASCII (a Hebrew user name in it) becomes its short
// form, where the volume keeps one. The path itself elsewhere, and where there is no such form.
QString path_for_code_page_programs(const QString &path);
