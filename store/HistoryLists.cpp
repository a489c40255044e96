/*
 * Keeps the store's six newest-first lists in step. load and append fill them in bulk, with room
 * reserved ahead, while insertNew puts one record at the front and removeUuids and remove take
 * entries out of every list. listOfKind picks a kind list from a record's type, so a record of a
 * type it does not map lands only in recent, and in marked when marked. all() fixes the list order
 * that reserve and append use to pair lists.
 */
#include "store/HistoryLists.h"

#include "store/PBContent.h"

#include <array>
#include <utility>

namespace {

// Room each list reserves when built; load and reserve later grow it to the real counts.
constexpr qsizetype kInitialRoom = 10;

} // namespace

HistoryLists::HistoryLists()
{
    for (ContentList* list : {&recent, &marked, &text, &file, &image, &url}) {
        list->reserve(kInitialRoom);
    }
}

ContentList* HistoryLists::listOfKind(qint64 type)
{
    switch (type) {
    case PBContent::Text:
        return &text;
    case PBContent::File:
        return &file;
    case PBContent::Image:
        return &image;
    case PBContent::Url:
        return &url;
    default:
        return nullptr;
    }
}

void HistoryLists::load(ContentList contents)
{
    // loadKinds must read contents before the move below takes them; in the other order the kind
    // and marked lists would stay empty.
    loadKinds(contents);
    if (recent.isEmpty()) {
        recent = std::move(contents);
    } else {
        recent.append(contents);
    }
}

void HistoryLists::reserve(const std::vector<HistoryLists*>& older)
{
    const std::array<ContentList*, 6> here = all();
    // Lists are paired by their index in all(): with recent sizes of 3 here and 5 and 2 in older,
    // recent reserves 10.
    for (std::size_t l = 0; l < here.size(); ++l) {
        qsizetype room = here[l]->size();
        for (HistoryLists* lists : older) {
            room += lists->all()[l]->size();
        }
        here[l]->reserve(room);
    }
}

void HistoryLists::append(const std::vector<HistoryLists*>& older)
{
    reserve(older);
    const std::array<ContentList*, 6> here = all();
    for (std::size_t l = 0; l < here.size(); ++l) {
        for (HistoryLists* lists : older) {
            // Each older list is left moved-from, so `older` no longer holds these entries
            // afterwards.
            here[l]->append(std::move(*lists->all()[l]));
        }
    }
}

void HistoryLists::loadKinds(const ContentList& contents)
{
    qsizetype marks = 0;
    // Counting first lets each list grow once; a type outside 0..3 is not counted here.
    std::array<qsizetype, 4> kinds{};
    for (const ContentPtr& content : contents) {
        const qint64 type = content->type();
        if (type >= 0 && type < qint64(kinds.size())) {
            ++kinds[type];
        }
        marks += content->marked() ? 1 : 0;
    }
    marked.reserve(marked.size() + marks);
    for (qint64 type = 0; type < qint64(kinds.size()); ++type) {
        if (ContentList* kind = listOfKind(type)) {
            kind->reserve(kind->size() + kinds[type]);
        }
    }
    for (const ContentPtr& content : contents) {
        if (ContentList* kind = listOfKind(content->type())) {
            kind->append(content);
        }
        if (content->marked()) {
            marked.append(content);
        }
    }
}

void HistoryLists::insertNew(const ContentPtr& content)
{
    if (ContentList* kind = listOfKind(content->type())) {
        // Front insertion keeps each list newest first; marked is not touched.
        kind->prepend(content);
    }
    recent.prepend(content);
}

void HistoryLists::removeUuids(const QSet<QString>& uuids)
{
    if (uuids.isEmpty()) {
        return;
    }
    for (ContentList* list : {&recent, &file, &image, &text, &url, &marked}) {
        // Matching is by uuid, so every object carrying one of these uuids goes, not only the ones
        // given.
        list->removeIf([&](const ContentPtr& content) { return uuids.contains(content->uuid()); });
    }
}

void HistoryLists::Removal::add(const PBContent* content, const QString& uuid)
{
    objects_.insert(content);
    uuids_.insert(uuid);
}

bool HistoryLists::Removal::holds(const PBContent& content) const
{
    return objects_.contains(&content) || uuids_.contains(content.uuid());
}

void HistoryLists::remove(const Removal& removal)
{
    // add always inserts into both sets, so no uuids means no objects either.
    if (removal.isEmpty()) {
        return;
    }
    for (ContentList* list : {&recent, &file, &image, &text, &url, &marked}) {
        list->removeIf([&](const ContentPtr& content) { return removal.holds(*content); });
    }
}

ContentPtr HistoryLists::findUuid(const QString& uuid) const
{
    // Recent is newest first, so when uuids repeat, the newest entry with this one is answered.
    for (const ContentPtr& content : recent) {
        if (content->uuid() == uuid) {
            return content;
        }
    }
    return nullptr;
}

void HistoryLists::replaceContents(const HistoryLists& other)
{
    recent = other.recent;
    marked = other.marked;
    text = other.text;
    file = other.file;
    image = other.image;
    url = other.url;
}
