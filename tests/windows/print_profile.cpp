// Prints the program's converter vector for one tool, input and output, each item ended by a NUL
// byte, so that a script can run exactly that vector elsewhere (under Wine). The frame rate option
// is the one the program would choose after asking PROBE, a command that runs the same converter,
// and the rates those the program would convert at once PROBE, run on that vector, has described
// the input. With SUBTITLES and FONTS, both Windows paths under Wine's drive Z:, the vector burns
// that subtitle file in as the program does, prepared for the phone into SUBTITLES.phone.ass, in the
// font the program carries in the folder FONTS.
#include "conversion/converter.h"
#include "conversion/phone_subtitles.h"
#include "conversion/profile.h"
#include "conversion/source_rates.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: print_profile TOOL INPUT OUTPUT PROBE [SUBTITLES FONTS]\n");
        return 2;
    }
    // The converter is waited for in an event loop, which needs the application object.
    const QCoreApplication application(argc, argv);
    const std::atomic_bool no_abort{false};
    // Wine takes far longer than Windows to start a program the first time in a prefix.
    const std::optional<FrameRateOption> frame_rate
        = probe_frame_rate_option(QString::fromUtf8(argv[4]), no_abort, std::chrono::minutes(2));
    if (!frame_rate) {
        std::fprintf(stderr, "the converter did not say which frame rate option it takes\n");
        return 1;
    }
    // Wine's drive Z: is this machine's root.
    const auto here = [](const QString &windows_path) {
        return QString(windows_path).remove(0, 2).replace(u'\\', u'/');
    };
    std::optional<BurnedSubtitles> subtitles;
    if (argc == 7) {
        const QString file = QString::fromUtf8(argv[5]), fonts = QString::fromUtf8(argv[6]);
        const PhoneSubtitles prepared(here(file), here(fonts), file);
        const QString kept = here(file) + QStringLiteral(".phone.ass");
        QFile::remove(kept);
        if (prepared.problem() || !QFile::copy(prepared.path(), kept)) {
            std::fprintf(stderr, "the subtitles could not be prepared\n");
            return 1;
        }
        subtitles = BurnedSubtitles{file + QStringLiteral(".phone.ass"), fonts, prepared.styled()};
    }
    const auto vector_at = [&](const OutputRates &rates) {
        return CONVERSION_PROFILE(QString::fromUtf8(argv[1]),
                                  QString::fromUtf8(argv[2]),
                                  QString::fromUtf8(argv[3]),
                                  *frame_rate,
                                  rates,
                                  subtitles);
    };
    QProcess first_run;
    first_run.setStandardInputFile(QProcess::nullDevice());
    first_run.setStandardOutputFile(QProcess::nullDevice());
    first_run.start(QString::fromUtf8(argv[4]), vector_at({}).mid(1));
    if (!first_run.waitForFinished(120'000)) {
        std::fprintf(stderr, "the converter did not convert within two minutes\n");
        return 1;
    }
    SourceDescriptionReader description;
    if (!description.feed(first_run.readAllStandardError())) {
        std::fprintf(stderr, "the converter did not describe its input\n");
        return 1;
    }
    const QStringList vector = vector_at(output_rates_for(description.rates()));
    for (const QString &item : vector) {
        const QByteArray bytes = item.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()) + 1, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
