#include "shell/ContentListModel.h"

#include "store/PBContent.h"

void ContentListModel::showList(const ContentList* list)
{
    dropOwnList();
    list_ = list;
}

void ContentListModel::showOwnList(ContentList list)
{
    dropOwnList();
    own_ = std::move(list);
    list_ = &*own_;
}

void ContentListModel::dropOwnList()
{
    if (own_) {
        PBContent::releaseAway(std::move(*own_));
        own_.reset();
    }
}

ContentPtr ContentListModel::contentWithRow(qint64 row) const
{
    const qint64 total = count();
    const qint64 index = asc_ ? total - 1 - row : row;
    if (index < 0 || index >= total) {
        return nullptr;
    }
    return list_->at(index);
}
