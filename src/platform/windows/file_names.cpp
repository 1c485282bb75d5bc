#include "platform/file_names.h"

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
