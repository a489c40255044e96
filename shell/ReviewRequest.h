#pragma once

#include <QPointer>
#include <QString>

class QDialog;

// Our review request: a small dialog that offers the application's page in the store, whose
// address is the setting "storePage". One dialog at a time; asking again brings it forward.
class ReviewRequest {
public:
    static void requestReview();
    // The dialog on screen, if any (tests and the screenshots find it here).
    static QDialog* currentDialog();
    static QString storePage();
};
