/*
 * Serves registered pages over plain sockets. The constructor wires each new connection to answer
 * on readyRead and to its own deletion on disconnect. answer reads only the request line, records
 * its path, then writes a complete HTTP/1.0 response and closes.
 */
#include "tests/common/LoopbackHttpServer.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection signal may stand for several.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool LoopbackHttpServer::listen()
{
    return server_.listen(QHostAddress::LocalHost);
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server_.serverPort());
    url.setPath(path);
    return url;
}

void LoopbackHttpServer::answer(QTcpSocket* socket)
{
    // Until a whole request line has arrived, answer returns and runs again on the next readyRead;
    // headers after that line are never read.
    if (!socket->canReadLine()) {
        return;
    }
    const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
    // Only the path of the target is kept: "GET /a?x=1 HTTP/1.0" records and looks up "/a", and a
    // malformed line records an empty path.
    const QString path =
        request.size() >= 2 ? QUrl(QString::fromLatin1(request[1])).path() : QString();
    requested_.append(path);
    const auto page = pages_.constFind(path);
    QByteArray response;
    if (page == pages_.constEnd()) {
        response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    } else {
        response = "HTTP/1.0 200 OK\r\nContent-Type: " + page->contentType +
                   "\r\nContent-Length: " + QByteArray::number(page->body.size()) + "\r\n" +
                   page->extraHeaders + "\r\n" + page->body;
    }
    socket->write(response);
    // One answer per connection, so each request needs a connection of its own.
    socket->disconnectFromHost();
}
