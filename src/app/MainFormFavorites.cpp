// The main window's favourites: the toggle between the station list and the favourites, the
// add/remove button on the status line, and the favourites' file at start and at the end.
#include <QMessageBox>

#include "app/MainForm.h"
#include "catalogue/Favorites.h"
#include "catalogue/OwnStationDialog.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"
#include "platform/os/ProgramFolder.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

// The hints double as the view's state: imFavClick and imFavControlClick pick their branch by
// comparing a button's current hint with these strings, so a hint must be set only from these
// constants.
const QString kFavoritesHint = u"Избранное"_s;
const QString kStationListHint = u"Список радиостанций"_s;
const QString kAddHint = u"Добавить радиостанцию в избранное"_s;
const QString kRemoveHint = u"Удалить радиостанцию из избранного"_s;

}  // namespace

// Must run before any favourites call, since Favorites is created here; LoadFavorites,
// SaveFavorites and AddToFavorites dereference it unchecked.
void TForm1::CreateFavorites() {
    // One group, shown without its header: a favourite of another group is kept, not shown.
    lvFavorites->SetGroupHeadersShown(false);
    Favorites =
        std::make_unique<TFavorites>(*lvFavorites, *sListView1, ProgramFile(u"Favorites.dat"_s));
    connect(imFavControl, &TImageButton::clicked, this, &TForm1::imFavControlClick);

    AddOwnStation = new QAction(u"Добавить свою радиостанцию..."_s, this);
    AddOwnStation->setObjectName(u"AddOwnStation"_s);
    // The own-station entry goes ahead of N14's entry in PopupMenu1 and is also the favourites
    // list's only context action.
    PopupMenu1->insertAction(N14->menuAction(), AddOwnStation);
    lvFavorites->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvFavorites->addAction(AddOwnStation);
    connect(AddOwnStation, &QAction::triggered, this, &TForm1::AddOwnStationClick);
}

// A hint matching neither constant leaves both lists and both buttons as they are.
void TForm1::imFavClick() {
    const QString hint = imFav->Hint();
    if (hint == kFavoritesHint) {
        lvFavorites->show();
        sListView1->hide();
        imFav->SetHint(kStationListHint);
        imFav->SetPicture(UiPicture(u"star"_s));
        imFavControl->SetHint(kRemoveHint);
        imFavControl->SetPicture(UiPicture(u"delfromfav"_s));
    } else if (hint == kStationListHint) {
        lvFavorites->hide();
        sListView1->show();
        imFav->SetHint(kFavoritesHint);
        imFav->SetPicture(UiPicture(u"starblack"_s));
        imFavControl->SetHint(kAddHint);
        imFavControl->SetPicture(UiPicture(u"addtofav"_s));
    }
}

void TForm1::imFavControlClick() {
    const QString hint = imFavControl->Hint();
    // Remove needs a selected favourite; without one nothing is deleted, but the file is still
    // written below.
    if (hint == kRemoveHint && lvFavorites->Selected() >= 0) {
        lvFavorites->DeleteItem(lvFavorites->Selected());
    } else if (hint == kAddHint) {
        const int selected = sListView1->Selected();
        // The range and IsStation checks keep group headers and command items out of the
        // favourites; the first sub-item is the station's first address.
        if (selected >= 0 && selected < sListView1->ItemCount() &&
            sListView1->Item(selected).IsStation()) {
            AddToFavorites(sListView1->Item(selected).SubItems.front());
        }
    }
    // Written after every click, even when nothing was added or removed, so a failure shows on
    // each click.
    if (!SaveFavorites()) {
        ShowNotification(ProductName, u"Не удалось записать файл \"Favorites.dat\"."_s,
                         static_cast<int>(NotifyKind::Error), 5000);
    }
}

void TForm1::AddOwnStationClick() {
    TOwnStationDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString name = dialog.Name();
    // A false result means the station is already a favourite: nothing is written and the success
    // notice is not shown.
    if (!Favorites->AddOwn(name, dialog.Address())) {
        ShowNotification(ProductName, u"Радиостанция уже в списке \"Избранное\""_s,
                         static_cast<int>(NotifyKind::None), 2500);
        return;
    }
    // The success notice waits for a successful write, so it never announces a favourite the file
    // lacks.
    if (!SaveFavorites()) {
        ShowNotification(ProductName, u"Не удалось записать файл \"Favorites.dat\"."_s,
                         static_cast<int>(NotifyKind::Error), 5000);
        return;
    }
    ShowNotification(ProductName, u"Радиостанция \""_s + name + u"\" добавлена в \"Избранное\""_s,
                     static_cast<int>(NotifyKind::Information), 2500);
}

void TForm1::AddToFavorites(const QString& address) {
    Favorites->Add(address);
}

bool TForm1::SaveFavorites() {
    return Favorites->Save();
}

void TForm1::LoadFavorites() {
    Favorites->Load();
}
