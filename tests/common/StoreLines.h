/*
 * Captures messages of the quillbox.store category by installing a process-wide Qt message handler
 * for the life of an instance. The buffer and its mutex are function-local statics shared by every
 * instance, so the handler, which may run on any thread, and lines() see a single list. The
 * constructor clears that list. Messages of other categories are dropped, not passed on to the
 * previous handler.
 */
#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QStringList>

#include <algorithm>

// Collects the "quillbox.store" log lines, from any thread, while an instance lives.
class StoreLines {
public:
    StoreLines()
    {
        QMutexLocker locker(&mutex());
        collected().clear();
        previous_ = qInstallMessageHandler(&StoreLines::handle);
    }
    ~StoreLines() { qInstallMessageHandler(previous_); }
    StoreLines(const StoreLines&) = delete;
    StoreLines& operator=(const StoreLines&) = delete;

    static QStringList lines()
    {
        QMutexLocker locker(&mutex());
        return collected();
    }
    // How many lines hold `text`.
    static qsizetype naming(const QString& text)
    {
        const QStringList all = lines();
        return std::count_if(all.cbegin(), all.cend(),
                             [&](const QString& line) { return line.contains(text); });
    }

private:
    static QMutex& mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QStringList& collected()
    {
        static QStringList instance;
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Exact match only: a category such as "quillbox.store.x" is not collected.
        if (context.category && qstrcmp(context.category, "quillbox.store") == 0) {
            QMutexLocker locker(&mutex());
            collected().append(message);
        }
    }

    QtMessageHandler previous_ = nullptr;
};
