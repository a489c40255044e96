/*
 * Builds clipboard records shaped like the ones a capture makes, and inserts them into or clears
 * the shared DBManager store. make() picks a PBContent subclass by kind and fills in matching
 * pasteboard types and data. insert() and clear() call the store's asynchronous methods and spin
 * the event loop with QTest::qWaitFor until the callback runs or the wait times out.
 */
#pragma once

#include "platform/PasteboardTypes.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "tests/common/TestData.h"

#include <QTest>

#include <optional>

// Records of every kind as a capture makes them, and their insertion into the shared store.
namespace HistoryRecords {

// Any kind other than File, Image or Url becomes a text record. Every kind gets the same date,
// keyword (the text) and app.
inline ContentPtr make(qint64 kind, const QString& text, double date)
{
    ContentPtr content;
    switch (kind) {
    case PBContent::File:
        content = PBFileContent::createInstance();
        content->setPasteboardTypes({PasteboardTypes::FileURL});
        content->setDataArray(QList<QByteArray>{"file://" + text.toUtf8()});
        break;
    case PBContent::Image:
        content = PBImageContent::createInstance();
        content->setPasteboardTypes({PasteboardTypes::PNG});
        // An image record ignores the text for its data and holds a generated 64x32 PNG.
        content->setDataArray(QList<QByteArray>{TestData::pngBytes(64, 32, Qt::darkCyan)});
        break;
    case PBContent::Url:
        content = PBURLContent::createInstance();
        content->setPasteboardTypes({PasteboardTypes::URL, PasteboardTypes::String});
        // One data entry per pasteboard type, in the same order as the types.
        content->setDataArray(QList<QByteArray>{text.toUtf8(), text.toUtf8()});
        break;
    default:
        content = PBTextContent::createInstance();
        content->setPasteboardTypes({PasteboardTypes::String});
        content->setDataArray(QList<QByteArray>{text.toUtf8()});
        break;
    }
    content->setDate(date);
    content->setKeyword(text);
    content->setApp(QStringLiteral("org.example.Editor"));
    return content;
}

// Inserts and waits for the lists and counts to follow.
inline bool insert(const ContentPtr& content)
{
    // An empty optional separates "no answer yet" from an answer of false.
    std::optional<bool> inserted;
    DBManager::sharedManager()->insertPbContent(content, [&](bool ok) { inserted = ok; });
    (void)QTest::qWaitFor([&] { return inserted.has_value(); });
    // If the wait times out with no answer, the insert counts as failed.
    return inserted.value_or(false);
}

// Deletes every record of the store.
inline void clear()
{
    DBManager* store = DBManager::sharedManager();
    // With nothing listed, both the delete call and the wait are skipped.
    if (store->recentItems().isEmpty()) {
        return;
    }
    bool done = false;
    store->deletePbContents(store->recentItems(), [&] { done = true; });
    (void)QTest::qWaitFor([&] { return done; });
}

} // namespace HistoryRecords
