#pragma once

#include "store/ContentList.h"

#include <optional>

// What a history list shows, in display order: the store's own list (never copied), or a list
// of its own (search results); none at all before either is given.
class ContentListModel {
public:
    ContentListModel() = default;
    ~ContentListModel() { dropOwnList(); }
    ContentListModel(const ContentListModel&) = delete;
    ContentListModel& operator=(const ContentListModel&) = delete;

    // Shows the store's list in place; it must outlive the model.
    void showList(const ContentList* list);
    // Shows a list of the model's own.
    void showOwnList(ContentList list);

    // The list shown, or none.
    const ContentList* contents() const { return list_; }

    bool asc() const { return asc_; }
    void setAsc(bool asc) { asc_ = asc; }

    qint64 count() const { return list_ ? list_->size() : 0; }
    // The record in display row `row`: newest first, or oldest first with asc; none outside.
    ContentPtr contentWithRow(qint64 row) const;

private:
    // The records of a list of its own go mostly off the main thread.
    void dropOwnList();

    const ContentList* list_ = nullptr;
    std::optional<ContentList> own_;
    bool asc_ = false;
};
