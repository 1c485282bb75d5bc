#include "conversion/provisioning.h"

#include "conversion/converter.h"
#include "conversion/frame_rate_answers.h"
#include "conversion/logging.h"
#include "conversion/stale_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;

QUrl address_of(const ConverterDownload &download)
{
    return QUrl(download.url, QUrl::StrictMode);
}

bool final_status_is_success(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

// As for an installed program: anyone may run it, only its owner may change it. Systems without
// such bits keep only the write flag's meaning.
constexpr QFile::Permissions EXECUTABLE = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::ExeOther;

} // namespace

bool ensure_ffmpeg(const QString &target,
                   const ConverterDownload &download,
                   const QSslConfiguration &tls)
{
    if (local_converter_present(target) || !download.usable())
        return false;

    // Beside the target so that the final rename never crosses file systems. It removes itself
    // on every way out but a successful rename; should the program die first, the next start-up
    // sweeps it up.
    QTemporaryFile part(QFileInfo(target).dir().filePath(
        owned_file_name(download_part_shape(target), this_process(), u"XXXXXX"_s)));
    if (!part.open()) {
        qCWarning(lcDownload) << "cannot create" << part.fileTemplate() << part.errorString();
        return false;
    }

    QNetworkRequest request(address_of(download));
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Mozilla/5.0"_s);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(tls);
    // A bounded read buffer keeps the download from piling up in memory whenever the disk or the
    // hashing falls behind the network. HTTP/1.1 honours the bound simply by leaving the socket
    // unread, and a single request gains nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkAccessManager network;
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(READ_BUFFER_BYTES);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    bool stored = true;
    // The digest is taken of exactly the bytes written, as they are written.
    const auto store_arrived = [&] {
        if (!stored)
            return;
        if (!final_status_is_success(*reply)) {
            stored = false;
            reply->abort();
            return;
        }
        const QByteArray piece = reply->readAll();
        digest.addData(piece);
        if (part.write(piece) != piece.size()) {
            stored = false;
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), store_arrived);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Still running means the thread was told to quit: the program is ending.
    if (!reply->isFinished()) {
        qCWarning(lcDownload) << "abandoned: the program is ending";
        return false;
    }

    store_arrived();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !final_status_is_success(*reply)) {
        qCWarning(lcDownload) << "the server answered with status" << status.toInt();
        return false;
    }
    if (!stored) {
        qCWarning(lcDownload) << "cannot write" << part.fileName() << part.errorString();
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcDownload) << "failed:" << reply->errorString();
        return false;
    }
    const QString received = QString::fromLatin1(digest.result().toHex());
    if (received.compare(download.sha256, Qt::CaseInsensitive) != 0) {
        qCWarning(lcDownload) << "digest" << received << "is not the expected" << download.sha256;
        return false;
    }
    if (!part.flush() || !part.setPermissions(EXECUTABLE)) {
        qCWarning(lcDownload) << "cannot finish" << part.fileName() << part.errorString();
        return false;
    }
    // QTemporaryFile::rename closes the file first and, unlike QFile::rename, neither replaces
    // something that appeared under the name meanwhile nor falls back to copying.
    if (!part.rename(target)) {
        qCWarning(lcDownload) << "cannot rename the download to" << target << part.errorString();
        return false;
    }
    part.setAutoRemove(false);
    qCInfo(lcDownload) << "put a verified converter at" << target;
    return true;
}

ConverterProvisioning::ConverterProvisioning(const QString &target,
                                             const ConverterDownload &download,
                                             const std::optional<QSslConfiguration> &tls)
{
    if (!download.usable())
        return;
    // Quitting, as the owner asks it to stop, ends the download's event loop at once; what remains
    // is dropping the connection and the temporary file, which needs no answer from the network.
    const auto provide = [target, download, tls](const OwnedThread::StopFlag &stop) {
        // Only a program that downloads can have left a download behind. Off the window's thread:
        // the program's folder may be a crowded one such as /usr/bin.
        remove_stale_files(QFileInfo(target).absolutePath(),
                           download_part_shape(target),
                           stale_file_rules_of_this_computer());
        // The converter that just appeared is asked now, while the user is still choosing, rather
        // than when the batch starts.
        if (ensure_ffmpeg(target, download, tls.value_or(QSslConfiguration::defaultConfiguration())))
            frame_rate_option_for(target, stop);
    };
    thread_ = std::make_unique<OwnedThread>(u"tavrin download"_s, provide);
    thread_->start();
}

ConverterProvisioning::~ConverterProvisioning() = default;

bool ConverterProvisioning::running() const
{
    return thread_ && thread_->running();
}

std::unique_ptr<ConverterFetch> fetch_converter(const QString &target,
                                                const ConverterDownload &download)
{
    return std::make_unique<ConverterProvisioning>(target, download);
}
