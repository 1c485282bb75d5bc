// Feeds arbitrary drop text through the splitting and the output naming, checking what must hold
// for every input rather than expected values.
#include "conversion/output_naming.h"
#include "dnd/drop_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// Two names for one file: relative names resolve against the current folder.
bool same_file(const QString &a, const QString &b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
           == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList paths = split_drop_text(text);
    const QString folder = QStringLiteral("/out");
    BatchOutputNames batch(paths);
    QStringList outputs;
    for (const QString &path : paths) {
        require(text.contains(path));

        const QString name = output_file_name(path);
        require(name.endsWith(QStringLiteral("_nokia.mp4")));
        require(is_output_name(name));
        require(!name.contains(u'/'));
        require(output_path(path, folder) == folder + u'/' + name);

        const QString output = batch.claim(path, folder);
        require(output.startsWith(folder + u'/'));
        require(output.endsWith(QStringLiteral("_nokia.mp4")));
        require(is_output_name(output));
        require(!output.sliced(folder.size() + 1).contains(u'/'));
        outputs << output;
    }
    // Two different inputs never share an output, and no output lands on an input of the batch.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        for (qsizetype j = 0; j < paths.size(); ++j) {
            require(!same_file(outputs[i], paths[j]));
            if (j < i && !same_file(paths[i], paths[j]))
                require(!same_file(outputs[i], outputs[j]));
        }
    }
    return 0;
}
