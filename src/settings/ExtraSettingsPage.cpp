/*
 * Builds the settings dialog's second page and registers it in the global ExtraSettings. The free
 * functions at the end read the options directly from the page's controls. When no page exists,
 * they return off, DefaultHistorySize and off.
 */
#include "settings/ExtraSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TExtraSettingsPage::TExtraSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ExtraSettingsPage"_s);
    chNotifyTitles = new QCheckBox(u"Уведомлять о смене песни"_s, this);
    chNotifyTitles->setObjectName(u"chNotifyTitles"_s);

    auto* historyLabel = new QLabel(u"Помнить последних песен (0 - не вести историю):"_s, this);
    historyLabel->setObjectName(u"lHistorySize"_s);
    eHistorySize = new TsSpinEdit(this, 0, MaxHistorySize, DefaultHistorySize);
    eHistorySize->setObjectName(u"eHistorySize"_s);
    eHistorySize->setMinimumWidth(60);
    // The label's mnemonic moves focus to the spin edit, and screen readers announce the label's
    // text for it.
    historyLabel->setBuddy(eHistorySize);
    eHistorySize->setAccessibleName(historyLabel->text());

    chResumeLastStation = new QCheckBox(u"Включать при запуске последнюю радиостанцию"_s, this);
    chResumeLastStation->setObjectName(u"chResumeLastStation"_s);

    // Laid out like the first page: from its top left corner down, every caption whole.
    auto* history = new QHBoxLayout;
    history->addWidget(historyLabel);
    history->addWidget(eHistorySize);
    history->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(16, 14, 14, 8);
    page->setSpacing(8);
    page->addWidget(chNotifyTitles);
    page->addLayout(history);
    page->addWidget(chResumeLastStation);
    page->addStretch(1);

    // Tab moves top to bottom, in the order the controls appear on the page.
    QWidget::setTabOrder(chNotifyTitles, eHistorySize);
    QWidget::setTabOrder(eHistorySize, chResumeLastStation);

    // The most recently constructed page becomes the one the free functions read.
    ExtraSettings = this;
}

TExtraSettingsPage::~TExtraSettingsPage() {
    // Destroying an older page leaves a newer page's registration intact.
    if (ExtraSettings == this) {
        ExtraSettings = nullptr;
    }
}

bool NotifyTitlesOn() {
    return ExtraSettings != nullptr && ExtraSettings->chNotifyTitles->isChecked();
}

// A value of 0 means no history is kept.
int HistorySizeSetting() {
    return ExtraSettings != nullptr ? ExtraSettings->eHistorySize->value()
                                    : TExtraSettingsPage::DefaultHistorySize;
}

bool ResumeLastStationOn() {
    return ExtraSettings != nullptr && ExtraSettings->chResumeLastStation->isChecked();
}
