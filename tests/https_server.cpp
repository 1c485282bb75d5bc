/*
 * Makes throwaway certificates by running the openssl program in a temporary folder, then serves
 * canned answers over TLS and plain HTTP on the loopback address. The certificates come first: the
 * configuration built for one kind is what the server's constructor takes. Each accepted socket
 * gets its own Exchange, a child of that socket, which records the request in the list for its
 * listener, looks the answer up by path and sends it as the socket drains. An answer may stop
 * partway, either to close short or to wait for release(). The exchanges share the server's
 * answers and its count of holds, which reset() clears after cutting the open connections.
 */
#include "https_server.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>

#include <algorithm>

namespace {

constexpr qint64 PIECE = 256 * 1024;
// Checked before each piece is queued, so the queue can pass this by just under one piece, to
// about 1.25 MiB.
constexpr qint64 MOST_QUEUED = 1024 * 1024;

// The request's own extensions reach the certificate only through copy_extensions; without it the
// alternative name given in issue() would be dropped. With rand_serial no serial file has to be
// prepared.
const char CONFIG[] = R"([req]
distinguished_name = name
x509_extensions = authority
[name]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign
subjectKeyIdentifier = hash
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
rand_serial = yes
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
)";

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::TestCertificates()
{
    if (!folder_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    QFile config(folder_.filePath("openssl.cnf"));
    QFile database(folder_.filePath("index.txt"));
    // The flush matters because openssl reads the file while it is still open here. Opening the
    // database is enough to create it empty, which "openssl ca" needs before its first
    // certificate.
    if (!config.open(QIODevice::WriteOnly) || config.write(CONFIG) < 0 || !config.flush()
        || !database.open(QIODevice::WriteOnly)) {
        error_ = "cannot write the openssl configuration";
        return;
    }
    const bool made = openssl({"req",
                               "-x509",
                               "-config",
                               "openssl.cnf",
                               "-newkey",
                               "ec",
                               "-pkeyopt",
                               "ec_paramgen_curve:prime256v1",
                               "-nodes",
                               "-keyout",
                               "ca.key",
                               "-out",
                               "ca.pem",
                               "-days",
                               "2",
                               "-subj",
                               "/CN=Tavrin test authority"})
                      && issue(Valid, "IP:127.0.0.1", {"-days", "2"})
                      && issue(Expired,
                               "IP:127.0.0.1",
                               {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"})
                      && issue(OtherHost, "DNS:tavrin.invalid", {"-days", "2"});
    if (made)
        authority_ = QSslCertificate(read_file(folder_.filePath("ca.pem")));
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder_.path());
    process.start("openssl", arguments);
    // A program that cannot be started also ends up here as false, and errorString() then says
    // why. The exit code means something only after a normal exit.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0) {
        return true;
    }
    error_ = "openssl " + arguments.first() + " failed: " + process.errorString() + "\n"
             + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
}

bool TestCertificates::issue(Kind kind, const QString &alternative_name, const QStringList &validity)
{
    // The kind's number names its key, request and certificate files, so the kinds do not
    // overwrite each other in the shared folder.
    const QString name = QString::number(kind);
    const bool made = openssl({"req",
                               "-new",
                               "-config",
                               "openssl.cnf",
                               "-newkey",
                               "ec",
                               "-pkeyopt",
                               "ec_paramgen_curve:prime256v1",
                               "-nodes",
                               "-keyout",
                               name + ".key",
                               "-out",
                               name + ".csr",
                               "-subj",
                               "/CN=Tavrin test server " + name,
                               "-addext",
                               "subjectAltName=" + alternative_name,
                               "-addext",
                               "basicConstraints=critical,CA:FALSE",
                               "-addext",
                               "extendedKeyUsage=serverAuth"})
                      && openssl(QStringList{"ca",
                                             "-batch",
                                             "-config",
                                             "openssl.cnf",
                                             "-cert",
                                             "ca.pem",
                                             "-keyfile",
                                             "ca.key",
                                             "-notext",
                                             "-in",
                                             name + ".csr",
                                             "-out",
                                             name + ".pem"}
                                 + validity);
    if (!made)
        return false;
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(QSslCertificate(read_file(folder_.filePath(name + ".pem"))));
    server.setPrivateKey(QSslKey(read_file(folder_.filePath(name + ".key")), QSsl::Ec));
    // The server asks the client for no certificate; only the client checks its peer.
    server.setPeerVerifyMode(QSslSocket::VerifyNone);
    servers_.insert(kind, server);
    return true;
}

QSslConfiguration TestCertificates::trusting_client() const
{
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    // This replaces the default list rather than adding to it, so the system's authorities do not
    // count for this client.
    client.setCaCertificates({authority_});
    return client;
}

QSslConfiguration TestCertificates::server(Kind kind) const
{
    // A kind that was not issued gives a default configuration, without a certificate.
    return servers_.value(kind);
}

// One connection: reads one request, then sends the answer for its path a piece at a time, so
// that a huge body never sits in memory.
class HttpsServer::Exchange : public QObject
{
    Q_OBJECT
public:
    Exchange(QTcpSocket *socket, HttpsServer &server, QList<Request> &requests)
        : QObject(socket)
        , socket_(socket)
        , server_(server)
        , requests_(requests)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::read_request);
        connect(socket, &QTcpSocket::bytesWritten, this, &Exchange::send_more);
        // queued() counts encrypted bytes too, so sending must also resume when those drain;
        // bytesWritten alone could leave it stalled.
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, &Exchange::send_more);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request may have arrived before readyRead was connected, and no further signal need
        // come for it.
        read_request();
    }

    void release()
    {
        if (!held_)
            return;
        held_ = false;
        // Lifting the limit to the whole length lets send_more() go on from sent_ and then close,
        // without holding again.
        limit_ = total_;
        send_more();
    }

private:
    void read_request()
    {
        received_ += socket_->readAll();
        const qsizetype end = received_.indexOf("\r\n\r\n");
        // A request may come in several parts, so they gather until the blank line. Later bytes
        // are still read but start no second answer.
        if (answering_ || end < 0)
            return;
        answering_ = true;
        const QList<QByteArray> lines = received_.left(end).split('\n');
        const QList<QByteArray> request_line = lines.first().trimmed().split(' ');
        Request request{request_line.value(0), request_line.value(1), {}};
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // Names are stored in lower case, so look them up that way. Trimming also takes off
            // the carriage return left by splitting at the line feed.
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
        }
        requests_.append(request);
        answer_ = server_.answers_.value(request.path, Answer{.status = "404 Not Found"});

        QByteArray head = "HTTP/1.1 " + answer_.status + "\r\n";
        if (!answer_.location.isEmpty())
            head += "Location: " + answer_.location + "\r\n";
        // The declared length covers the whole body even when stop_after cuts it, so a client can
        // tell that the answer was short.
        total_ = answer_.body.size() + answer_.filler;
        if (answer_.declare_length)
            head += "Content-Length: " + QByteArray::number(total_) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket_->write(head);
        limit_ = answer_.stop_after < 0 ? total_ : std::min(answer_.stop_after, total_);
        send_more();
    }

    qint64 queued() const
    {
        const auto *tls = qobject_cast<const QSslSocket *>(socket_);
        return socket_->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    void send_more()
    {
        // Write signals also come during the TLS handshake, before there is a request, and while a
        // closing socket drains; neither may send or close again.
        if (!answering_ || held_ || closing_)
            return;
        while (sent_ < limit_ && queued() < MOST_QUEUED) {
            const qint64 size = std::min(PIECE, limit_ - sent_);
            // Filler follows the body. With a 10-byte body and 1 MiB of filler, the first piece is
            // those 10 bytes and 262,134 of 'f'; later pieces lie past the body's end and are all
            // 'f'.
            QByteArray piece = answer_.body.mid(sent_, size);
            piece += QByteArray(size - piece.size(), 'f');
            socket_->write(piece);
            sent_ += size;
        }
        if (sent_ < limit_)
            return;
        if (sent_ < total_ && answer_.hold) {
            held_ = true;
            // Counts holds since the last reset(); letting an exchange go does not lower it.
            ++server_.held_;
            return;
        }
        closing_ = true;
        // Bytes already queued are still sent before the connection closes.
        socket_->disconnectFromHost();
    }

    QTcpSocket *socket_;
    HttpsServer &server_;
    QList<Request> &requests_;
    QByteArray received_;
    Answer answer_;
    bool answering_ = false;
    bool held_ = false;
    bool closing_ = false;
    qint64 total_ = 0;
    qint64 limit_ = 0;
    qint64 sent_ = 0;
};

HttpsServer::HttpsServer(const QSslConfiguration &tls)
{
    https_.setSslConfiguration(tls);
    // Counted at the start of the handshake, so one the client breaks off over a bad certificate
    // counts too, though it yields no connection and no request.
    connect(&https_, &QSslServer::startedEncryptionHandshake, this, [this] { ++handshakes_; });
    connect(&https_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = https_.nextPendingConnection())
            new Exchange(socket, *this, https_requests_);
    });
    connect(&http_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = http_.nextPendingConnection())
            new Exchange(socket, *this, http_requests_);
    });
    // No port is given, so the system picks a free one, which the URL methods read back.
    https_.listen(QHostAddress::LocalHost);
    http_.listen(QHostAddress::LocalHost);
}

HttpsServer::~HttpsServer() = default;

void HttpsServer::reset()
{
    for (QTcpServer *server : {static_cast<QTcpServer *>(&https_), &http_}) {
        // Aborting drops unsent data. The sockets are deleted later, from the event loop, so the
        // list stays valid while it is walked.
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
            socket->abort();
    }
    answers_.clear();
    handshakes_ = 0;
    held_ = 0;
    https_requests_.clear();
    http_requests_.clear();
}

void HttpsServer::release()
{
    for (QTcpServer *server : {static_cast<QTcpServer *>(&https_), &http_}) {
        // The search has to go below direct children, as an exchange belongs to its socket and the
        // socket to the server.
        for (Exchange *exchange : server->findChildren<Exchange *>())
            exchange->release();
    }
}

QByteArray HttpsServer::https_url(const QByteArray &path) const
{
    return "https://127.0.0.1:" + QByteArray::number(https_.serverPort()) + path;
}

QByteArray HttpsServer::http_url(const QByteArray &path) const
{
    return "http://127.0.0.1:" + QByteArray::number(http_.serverPort()) + path;
}

#include "https_server.moc"
