#include "shell/ContentListModel.h"

void ContentListModel::showList(const ContentList* list)
{
    own_.reset();
    list_ = list;
}

void ContentListModel::showOwnList(ContentList list)
{
    own_ = std::move(list);
    list_ = &*own_;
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
