#pragma once

#include "channel/ChannelPayload.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

// One record summary as a row of the panel's lists: when it was copied (tag 1), the source
// application's icon (tag 2), its text (tag 3), and a host for the copy confirmation (tag 4).
class TodayItemView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dateTag = 1;
    static constexpr int imageTag = 2;
    static constexpr int contentTag = 3;
    static constexpr int animationTag = 4;

    explicit TodayItemView(QWidget* parent = nullptr);

    void setContent(const SummaryPtr& content);
    SummaryPtr content() const { return content_; }

    QLabel* dateLabel();
    QLabel* imageView();
    QLabel* contentLabel();
    QWidget* animationContainer();

    // The relative capture time, by the application's rules.
    static QString stringWithDate(double date);

    // The subview of `root` (or `root` itself) that carries `tag`, searching everything inside.
    static QWidget* viewWithTag(QWidget* root, int tag);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText(const QString& text);

    SummaryPtr content_;
    QString fullText_;
    QPointer<QLabel> dateLabel_;
    QPointer<QLabel> imageView_;
    QPointer<QLabel> contentLabel_;
    QPointer<QWidget> animationContainer_;
};
