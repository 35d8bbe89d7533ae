#include "catalogue/RestoreHiddenStations.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "catalogue/CatalogueView.h"
#include "catalogue/HiddenStations.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/RestartScript.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/TextFile.h"
#include "settings/Vars.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void ShowPlainMessage(const QString& text) {
    QWidget* owner = ActiveCatalogueView != nullptr ? ActiveCatalogueView->MessageOwner() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, ProductName, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void RestoreHiddenStations(const QString& program) {
    const QString hidden = HiddenStationsPath();
    if (!QFileInfo::exists(hidden)) {
        ShowPlainMessage(
            u"Восстановление радиостанций не требуется, ни одна радиостанция не скрыта."_s);
        return;
    }
    // A file that stays would hide the same stations again after the restart: claiming success
    // and restarting would be a lie.
    if (!QFile::remove(hidden))
        return;
    ShowPlainMessage(u"Радиостанции успешно восстановлены, программа будет перезапущена."_s);

    const QString script = ProgramFile(u"repair.bat"_s);
    const QByteArray text = RestartScript(QFileInfo(program).absolutePath(), program,
                                          InstanceLockPath(InstanceMutexName));
    // Without a restart on its way the program stays: ending it would leave the user with none.
    // The full list comes back at the next start all the same.
    if (!WriteFileAtomic(script, text) || !StartShellScript(script))
        return;
    // The orderly end: settings and favourites are saved while the script waits for this
    // process to release its single-instance lock.
    QCoreApplication::exit(0);
}
