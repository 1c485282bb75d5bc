#pragma once

#include "conversion/converter_download.h"
#include "threads/owned_thread.h"

#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>

// When nothing exists at `target` and `download` is usable: one GET of the download, streamed into
// a temporary file beside `target`, put in place as an executable under `target` only when its
// digest matches and nothing has appeared there meanwhile. Every failure is silent and leaves
// nothing behind. Blocks its thread in a local event loop; QThread::quit() on that thread abandons
// the download at once. True when it put a converter at `target`.
bool ensure_ffmpeg(const QString &target,
                   const ConverterDownload &download,
                   const QSslConfiguration &tls = QSslConfiguration::defaultConfiguration());

// Runs ensure_ffmpeg once on a thread of its own; starts no thread when `download` is not usable.
// First that thread removes the unfinished downloads beside `target` of programs that died during
// one; once it has put a converter in place, it asks it which frame rate option it takes (see
// frame_rate_option_for).
// Destroying it abandons a download in progress, or kills the converter being asked, and returns
// without waiting for the network: the thread holds only copies of what it was given, and a
// temporary file that a later start removes should the program end first.
class ConverterProvisioning final : public ConverterFetch
{
public:
    // Without `tls`, the system's default configuration, looked up only when there is something
    // to download: loading the TLS backend costs start-up time and memory.
    ConverterProvisioning(const QString &target,
                          const ConverterDownload &download,
                          const std::optional<QSslConfiguration> &tls = std::nullopt);
    ~ConverterProvisioning() override;
    ConverterProvisioning(const ConverterProvisioning &) = delete;
    ConverterProvisioning &operator=(const ConverterProvisioning &) = delete;

    bool running() const override;

private:
    std::unique_ptr<OwnedThread> thread_;
};
