// The main window's help menu: the About box and the four web pages, whose addresses come from
// settings.ini ([Links]); an item without an address is greyed.
#include <QMessageBox>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "catalogue/StationListView.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/Vars.h"
#include "settings/WebLinks.h"

using namespace Qt::StringLiterals;

namespace {

// The caption of the station list's command that is dimmed along with AddStation; it has to match
// the caption the list shows.
const QString kAddStationCommand = u"Добавить радиостанцию"_s;

// Before SettingsF exists, a static default-constructed TWebLinks is returned, so callers always
// get a reference that stays valid.
const TWebLinks& Links() {
    static const TWebLinks none;
    return SettingsF != nullptr ? SettingsF->Links : none;
}

}  // namespace

// Connects the help items first, then greys the ones without an address; N4 through N8 must
// already exist.
void TForm1::CreateLinks() {
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    connect(AddStation, &QAction::triggered, this, &TForm1::AddStationClick);
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    connect(N12, &QAction::triggered, this, &TForm1::N12Click);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);
    UpdateLinkItems();
}

void TForm1::UpdateLinkItems() {
    const TWebLinks& links = Links();
    AddStation->setEnabled(IsWebAddress(links.AddStation));
    N5->setEnabled(IsWebAddress(links.Site));
    N12->setEnabled(IsWebAddress(links.Discussion));
    N8->setEnabled(IsWebAddress(links.Ringtones));
    // The list's command follows the menu item's enabled state, so both are judged by the same
    // IsWebAddress check.
    sListView1->SetCommandDimmed(kAddStationCommand, !AddStation->isEnabled());
}

void TForm1::N4Click() {
    // Counts only station items: with 120 items and a ToolsItemCount of 3, the box reports 117.
    const int working = sListView1->ItemCount() - ToolsItemCount;
    QMessageBox box(QMessageBox::Information, u"О программе"_s,
                    AboutText(working, LoadedStationCount, Links().Contact), QMessageBox::Ok, this);
    // Plain text keeps the AboutText string from being read as rich-text markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::AddStationClick() {
    // The menu item is greyed without an address; the list's command still comes here.
    const QString& address = Links().AddStation;
    if (OpenWebLink(address)) {
        return;
    }
    // An empty or blank address is reported as not set; any other address that OpenWebLink refused
    // is reported as not http or https.
    const QString problem =
        address.trimmed().isEmpty() ? u"не задан"_s : u"не является адресом http или https"_s;
    ShowNotification(ProductName,
                     u"Адрес страницы \"Добавить радиостанцию\" "_s + problem +
                         u" (settings.ini, раздел [Links], ключ AddStation)."_s,
                     static_cast<int>(NotifyKind::Warning), 5000);
}

// A failure here stays silent, since the item is greyed when its address is not a web address.
void TForm1::N5Click() {
    OpenWebLink(Links().Site);
}

void TForm1::N12Click() {
    OpenWebLink(Links().Discussion);
}

void TForm1::N8Click() {
    OpenWebLink(Links().Ringtones);
}
