#pragma once

// The record's own storage, shared by the files that make up PBContent; nothing else includes
// it.
#include "core/Observable.h"
#include "store/PBContent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Values derived on first use. Allocated only when something asks, and each computed once
// by whichever thread asks first.
struct PBContent::Derived {
    std::once_flag iconOnce;
    std::once_flag descOnce;
    std::once_flag filePathOnce;
    std::once_flag extensionOnce;
    std::atomic<bool> extensionMade{false}; // `extension` is set
    std::once_flag dataOnce;
    ContentImage icon;
    std::optional<QString> desc;
    std::optional<QString> filePath;
    std::shared_ptr<PBContent_Extension> extension;
    std::optional<QList<QByteArray>> data;
    std::atomic<bool> dataRead{false}; // `data` is set and stays as it is
};

// Kept compact: a store loads every row of the history into one of these.
struct PBContent::Fields {
    // What few records have, set while the record is built.
    struct Rare {
        QString uuidText; // a uuid text that is not canonical
        QString title;    // a title that is not empty
        std::optional<QStringList> pathList;
        QByteArray keywordBytes; // a keyword kept as UTF-8 bytes (see keywordInBytes)
    };

    QUuid uuid;
    double date = 0;
    QString app;       // interned
    QStringList types; // interned
    QString keyword;
    std::unique_ptr<QList<QByteArray>> data;
    std::unique_ptr<Rare> rare;

    // Data paths of the form <folder>/<stem>.<ext>, <folder>/<stem> 2.data, ... are kept as
    // their parts; any other list is kept whole.
    QString pathFolder; // interned
    QUuid pathStem;
    qint32 pathCount = 0;
    quint8 pathExtension = 0;

    // A loaded record's keyword stays in its UTF-8 form, right behind these fields in the
    // arena's block, until something asks for it: -1 when `keyword` holds it instead.
    qint32 keywordUtf8Size = -1;
    bool inArena = false;
    // A captured text's keyword shares the bytes of its data: `rare->keywordBytes` holds it.
    bool keywordInBytes = false;

    bool hasUuid = false;
    bool uuidIsText = false;
    bool hasTitle = false;
    bool hasKeyword = false;
    bool hasApp = false;
    bool hasPaths = false;
    std::atomic<bool> marked{false};

    std::unique_ptr<Observable<bool>> markedObservable; // created when first observed
    std::atomic<Derived*> derived{nullptr};

    Rare& rareFields()
    {
        if (!rare) {
            rare = std::make_unique<Rare>();
        }
        return *rare;
    }

    const char* keywordUtf8() const { return reinterpret_cast<const char*>(this + 1); }
};
