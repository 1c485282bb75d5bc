#pragma once

#include <QString>

// The folder of the running executable. Needs a QCoreApplication.
QString application_path();

// Where the local converter lives: "ffmpeg.exe" beside the executable on Windows, "ffmpeg" elsewhere.
QString local_converter_path(const QString &application_folder);
