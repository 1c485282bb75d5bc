#pragma once

#include <QString>

#include <memory>

// Where a missing converter is downloaded from, and the SHA-256 digest the download must have.
struct ConverterDownload
{
    QString url;
    QString sha256;

    // Only an https address together with a digest of exactly 64 hexadecimal digits: without both,
    // nothing could vouch for a file the program is going to run.
    bool usable() const;
};

// The address and digest this build was configured with (FFMPEG_DOWNLOAD_URL and
// FFMPEG_DOWNLOAD_SHA256).
ConverterDownload configured_download();

// A converter being fetched in the background. Destroying it abandons a fetch in progress.
class ConverterFetch
{
public:
    virtual ~ConverterFetch() = default;
    virtual bool running() const = 0;
};

// Starts fetching `download` to `target` when nothing lies there (see ConverterProvisioning).
// Defined twice, and each program links one: tavrin_download, which brings the network code, or
// tavrin_no_download, whose fetch never starts, for builds configured to download nothing.
std::unique_ptr<ConverterFetch> fetch_converter(const QString &target,
                                                const ConverterDownload &download);
