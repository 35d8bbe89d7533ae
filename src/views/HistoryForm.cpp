/*
 * Shows the song history in a dialog, the newest entry at the top, each row giving time, station
 * and title while the item's data keeps the bare title. The constructor fills nothing: the list
 * stays empty until Refresh runs, and ClearClick calls Refresh whether or not clearing succeeded.
 * Double-clicking a row copies its stored title to the clipboard.
 */
#include "views/HistoryForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "playback/SongHistory.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

// Holds the title alone, so a copy leaves out the time and station that the shown text adds.
constexpr int kTitleRole = Qt::UserRole;

}  // namespace

THistoryF::THistoryF(TSongHistory& history, QWidget* parent) : QDialog(parent), history_(history) {
    setObjectName(u"HistoryF"_s);
    setWindowTitle(u"История"_s);
    resize(420, 360);

    lvHistory = new QListWidget(this);
    lvHistory->setObjectName(u"lvHistory"_s);
    lvHistory->setAccessibleName(u"История"_s);
    bClear = new QPushButton(u"Очистить"_s, this);
    bClear->setObjectName(u"bClear"_s);
    bClear->setAutoDefault(false);
    bClose = new QPushButton(u"Закрыть"_s, this);
    bClose->setObjectName(u"bClose"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bClear);
    buttons->addStretch();
    buttons->addWidget(bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvHistory);
    layout->addLayout(buttons);

    connect(lvHistory, &QListWidget::itemDoubleClicked, this, &THistoryF::ItemDoubleClicked);
    connect(bClear, &QPushButton::clicked, this, &THistoryF::ClearClick);
    connect(bClose, &QPushButton::clicked, this, &QDialog::close);
}

void THistoryF::Refresh() {
    lvHistory->clear();
    const auto& entries = history_.Entries();
    // Walks the entries from the back, so the last one stored comes first in the list.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto* item = new QListWidgetItem(it->Time.toString(u"dd.MM.yyyy HH:mm"_s) + u"  "_s +
                                         it->Station + u" — "_s + it->Title);
        item->setData(kTitleRole, it->Title);
        lvHistory->addItem(item);
    }
    bClear->setEnabled(!entries.empty());
}

void THistoryF::ItemDoubleClicked(QListWidgetItem* item) {
    if (item != nullptr) {
        QGuiApplication::clipboard()->setText(item->data(kTitleRole).toString());
    }
}

void THistoryF::ClearClick() {
    // A failed clear names the history's file in the notification, and the list is still rebuilt
    // to show what remains.
    if (!history_.Clear()) {
        ShowNotification(
            ProductName,
            u"Не удалось очистить историю: файл "_s + history_.Path() + u" недоступен для записи"_s,
            static_cast<int>(NotifyKind::Error), 5000);
    }
    Refresh();
}
