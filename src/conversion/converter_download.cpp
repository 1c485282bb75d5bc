/*
 * Pairs the configured download address with its digest and checks the form of both, without any
 * network access, so a well-formed pair can still fail to download.
 */
#include "conversion/converter_download.h"

#include "conversion/download_settings.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool is_hex_digit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool ConverterDownload::usable() const
{
    const QUrl address(url, QUrl::StrictMode);
    return address.isValid() && address.scheme() == u"https"_s && !address.host().isEmpty()
           && sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(), is_hex_digit);
}

ConverterDownload configured_download()
{
    return {QString::fromUtf8(FFMPEG_DOWNLOAD_URL), QString::fromUtf8(FFMPEG_DOWNLOAD_SHA256)};
}
