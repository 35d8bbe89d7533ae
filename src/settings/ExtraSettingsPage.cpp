#include "settings/ExtraSettingsPage.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <vector>

using namespace Qt::StringLiterals;

TExtraSettingsPage::TExtraSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ExtraSettingsPage"_s);
    chNotifyTitles = new QCheckBox(u"Уведомлять о смене песни"_s, this);
    chNotifyTitles->setObjectName(u"chNotifyTitles"_s);
    chNotifyTitles->setGeometry(16, 14, 340, 20);

    auto* historyLabel = new QLabel(u"Помнить последних песен (0 - не вести историю):"_s, this);
    historyLabel->setObjectName(u"lHistorySize"_s);
    historyLabel->setGeometry(16, 42, 270, 21);
    eHistorySize = new TsSpinEdit(this, 0, MaxHistorySize, DefaultHistorySize);
    eHistorySize->setObjectName(u"eHistorySize"_s);
    eHistorySize->setGeometry(290, 42, 60, 21);
    historyLabel->setBuddy(eHistorySize);
    eHistorySize->setAccessibleName(historyLabel->text());

    chResumeLastStation = new QCheckBox(u"Включать при запуске последнюю радиостанцию"_s, this);
    chResumeLastStation->setObjectName(u"chResumeLastStation"_s);
    chResumeLastStation->setGeometry(16, 72, 340, 20);

    ExtraSettings = this;
}

TExtraSettingsPage::~TExtraSettingsPage() {
    if (ExtraSettings == this) {
        ExtraSettings = nullptr;
    }
}

TExtraSettingsPage* TExtraSettingsPage::Install(QDialog& dialog, int pageBottom) {
    // The dialog's tab order, to be set again once its controls have a new parent.
    std::vector<QWidget*> order;
    for (QWidget* w = dialog.nextInFocusChain(); w != &dialog && w != nullptr;
         w = w->nextInFocusChain()) {
        order.push_back(w);
    }

    auto* tabs = new QTabWidget(&dialog);
    tabs->setObjectName(u"SettingsPages"_s);
    auto* general = new QWidget;
    general->setObjectName(u"GeneralSettingsPage"_s);
    general->setMinimumHeight(pageBottom);
    const QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> below;
    for (QWidget* child : children) {
        if (child == tabs || child->isWindow()) {
            continue;
        }
        const QRect place = child->geometry();
        if (place.bottom() < pageBottom) {
            child->setParent(general);
            child->setGeometry(place);
        } else {
            below.push_back(child);
        }
    }
    auto* extra = new TExtraSettingsPage;
    tabs->addTab(general, u"Основные"_s);
    tabs->addTab(extra, u"Дополнительно"_s);
    const int tabsHeight = tabs->tabBar()->sizeHint().height() + pageBottom + 4;
    tabs->setGeometry(0, 0, dialog.width(), tabsHeight);
    const int shift = tabsHeight - pageBottom;
    for (QWidget* child : below) {
        child->move(child->x(), child->y() + shift);
    }
    dialog.setFixedSize(dialog.width(), dialog.height() + shift);

    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    if (!order.empty()) {
        QWidget::setTabOrder(order.back(), extra->chNotifyTitles);
    }
    QWidget::setTabOrder(extra->chNotifyTitles, extra->eHistorySize);
    QWidget::setTabOrder(extra->eHistorySize, extra->chResumeLastStation);
    return extra;
}

bool NotifyTitlesOn() {
    return ExtraSettings != nullptr && ExtraSettings->chNotifyTitles->isChecked();
}

int HistorySizeSetting() {
    return ExtraSettings != nullptr ? ExtraSettings->eHistorySize->value()
                                    : TExtraSettingsPage::DefaultHistorySize;
}

bool ResumeLastStationOn() {
    return ExtraSettings != nullptr && ExtraSettings->chResumeLastStation->isChecked();
}
