// Prints the program's converter vector for one tool, input and output, each item ended by a NUL
// byte, so that a script can run exactly that vector elsewhere (under Wine).
#include "conversion/profile.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: print_profile TOOL INPUT OUTPUT\n");
        return 2;
    }
    const QStringList vector = CONVERSION_PROFILE(QString::fromUtf8(argv[1]),
                                                  QString::fromUtf8(argv[2]),
                                                  QString::fromUtf8(argv[3]));
    for (const QString &item : vector) {
        const QByteArray bytes = item.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()) + 1, stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
