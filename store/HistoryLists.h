#pragma once

#include "store/ContentList.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

// The store's six newest-first lists: every record, the marked ones, and one per kind.
// Membership is by object identity; a delete goes by uuid.
class HistoryLists {
public:
    HistoryLists();

    // Fills the lists from records read from the table, newest first, each list given its
    // room at once. Into empty lists, `contents` becomes recent itself, without a copy of every
    // entry.
    void load(ContentList contents);
    // Gives each list room for the entries of the same list of every one of `older` too.
    void reserve(const std::vector<HistoryLists*>& older);
    // Moves the entries of each list of `older`, one after another, to the end of the same
    // list here, each list given its room at once.
    void append(const std::vector<HistoryLists*>& older);
    // The six lists, always in one order.
    std::array<ContentList*, 6> all() { return {&recent, &marked, &text, &file, &image, &url}; }
    // Puts a newly captured record first in its kind's list, then first in recent.
    void insertNew(const ContentPtr& content);
    // Takes every entry whose uuid is in `uuids` out of every list, whatever object it is.
    void removeUuids(const QSet<QString>& uuids);
    // What a delete takes out: the records it was given and their uuids, gathered on any
    // thread, so that the lists' own change asks an entry's uuid only when its object is not
    // one of them.
    class Removal {
    public:
        void add(const PBContent* content, const QString& uuid);
        bool holds(const PBContent& content) const;
        bool isEmpty() const { return uuids_.isEmpty(); }

    private:
        QSet<const PBContent*> objects_;
        QSet<QString> uuids_;
    };
    void remove(const Removal& removal);
    // The entry of recent with this uuid, or none.
    ContentPtr findUuid(const QString& uuid) const;
    // Gives each list the contents of `other`'s; the list objects stay the same.
    void replaceContents(const HistoryLists& other);

    ContentList recent;
    ContentList marked;
    ContentList text;
    ContentList file;
    ContentList image;
    ContentList url;

private:
    ContentList* listOfKind(qint64 type);
    // Every list but recent.
    void loadKinds(const ContentList& contents);
};
