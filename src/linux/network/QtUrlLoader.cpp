#include "linux/network/QtUrlLoader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <memory>

#include "linux/network/NetworkLog.h"

namespace qv {

QtUrlLoader::QtUrlLoader() : QtUrlLoader(Limits{}) {}

QtUrlLoader::QtUrlLoader(Limits limits) : limits_(limits) {}

bool QtUrlLoader::fetches(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void QtUrlLoader::get(const std::string& url, Completion completion) {
    if (!fetches(url)) {
        completion(std::nullopt);
        return;
    }
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    QNetworkRequest request(parsed);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits_.maximumRedirects);
    request.setTransferTimeout(static_cast<int>(limits_.transferTimeout.count()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    QNetworkReply* reply = manager_.get(request);
    // What the network thread keeps ahead of the reads below, however fast the server sends:
    // without a bound it buffers the whole answer (hundreds of megabytes of an endless one)
    // before the cap below is seen.
    reply->setReadBufferSize(limits_.maximumBodyBytes + 1);
    // The same reply follows the redirects, so its timer bounds them all; it ends with the reply.
    QTimer::singleShot(limits_.overallTimeout, reply, [reply] { reply->abort(); });
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const std::int64_t cap = limits_.maximumBodyBytes;
    // An answer that says at once that it is too large is not read at all.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, tooLarge, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (*tooLarge || !length.isValid() || length.toLongLong() <= cap) return;
        *tooLarge = true;
        body->clear();
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, cap] {
        if (*tooLarge) return;
        body->append(reply->readAll());
        if (body->size() > cap) {
            *tooLarge = true;
            body->clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, body, tooLarge, completion = std::move(completion)] {
                         reply->deleteLater();
                         if (!*tooLarge) body->append(reply->readAll());
                         const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         // Only a successful answer carries the text; an error page is not a version.
                         if (*tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
                             qCInfo(networkLog, "GET %s gave nothing: %s, status %d%s",
                                    qPrintable(reply->url().toString()), qPrintable(reply->errorString()), status,
                                    *tooLarge ? ", the answer too large" : "");
                             completion(std::nullopt);
                             return;
                         }
                         completion(body->toStdString());
                     });
}

}  // namespace qv
