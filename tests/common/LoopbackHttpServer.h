#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// A small HTTP/1.0 server on 127.0.0.1 for web pages in tests: it answers every GET with the
// page registered for its path (404 otherwise) and closes the connection.
class LoopbackHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Page {
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QByteArray extraHeaders; // each line ending in "\r\n"
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);

    bool listen();
    void setPage(const QString& path, QByteArray body,
                 QByteArray contentType = "text/html; charset=utf-8", QByteArray extraHeaders = {})
    {
        pages_.insert(path, Page{std::move(contentType), std::move(body), std::move(extraHeaders)});
    }
    QUrl url(const QString& path) const;
    QStringList requestedPaths() const { return requested_; }

private:
    void answer(class QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Page> pages_;
    QStringList requested_;
};
