#pragma once

#include <QString>

// The folder of the running executable. Needs a QCoreApplication.
QString application_path();

// Where the local converter lives: "ffmpeg.exe" beside the executable on Windows, "ffmpeg" elsewhere.
QString local_converter_path(const QString &application_folder);

// The folder of the font subtitles are drawn in: "fonts" beside the executable, as on Windows and
// in a build, or the program's data folder of a Linux installation. Empty when neither exists,
// which leaves the font to the system's.
QString subtitle_fonts_path(const QString &application_folder);
