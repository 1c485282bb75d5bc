#include "platform/file_names.h"

#include "platform/windows/short_paths.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

std::filesystem::path native_path(const QString &path)
{
    return std::filesystem::path(path.toStdWString());
}

QString file_name_key(const QString &absolute_path)
{
    return absolute_path.toCaseFolded();
}

QString executable_file_name(const QString &program)
{
    return program + u".exe"_s;
}

QString path_for_code_page_programs(const QString &path)
{
    const bool ascii = std::all_of(path.cbegin(), path.cend(), [](QChar character) {
        return character.unicode() < 0x80;
    });
    if (ascii)
        return path;
    const std::wstring shortened = short_path_name(QDir::toNativeSeparators(path).toStdWString());
    const bool ascii_now = std::all_of(shortened.cbegin(), shortened.cend(), [](wchar_t c) {
        return c < 0x80;
    });
    return shortened.empty() || !ascii_now ? path : QString::fromStdWString(shortened);
}
