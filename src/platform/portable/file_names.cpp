#include "platform/file_names.h"

#include <QFile>

std::filesystem::path native_path(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString file_name_key(const QString &absolute_path)
{
    return absolute_path;
}

QString executable_file_name(const QString &program)
{
    return program;
}

QString path_for_code_page_programs(const QString &path)
{
    return path;
}
