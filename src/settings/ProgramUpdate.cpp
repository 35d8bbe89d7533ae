#include "settings/ProgramUpdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

#include "app/Forms.h"
#include "catalogue/HiddenStations.h"
#include "platform/net/Download.h"
#include "platform/net/WebCopy.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/RestartScript.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/TextFile.h"
#include "settings/NotificationTarget.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateCheck.h"
#include "settings/UpdateDescriptor.h"
#include "settings/UpdateSignature.h"
#include "settings/UpdateState.h"
#include "settings/UpdateView.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

const QString kDescriptorPath = u"/files/updates/Volnar.dat"_s;
const QString kFilesPath = u"/files/"_s;
const QString kUpdateFile = u"Update.exe"_s;
const QString kUpdateScript = u"update.bat"_s;
const QString kErrorTitle = u"Ошибка обновления"_s;

// The signature of the standing offer, and of the file being downloaded: a check during the
// download may replace the first, never the second.
QString OfferedSignature;
QString DownloadSignature;

QString UpdateServerUrl(const QString& path) {
    QString host = SettingsF != nullptr ? SettingsF->UpdateHost.trimmed() : QString();
    while (host.endsWith(u'/')) {
        host.chop(1);
    }
    return host.isEmpty() ? QString() : host + path;
}

void Notify(const QString& title, const QString& text, NotifyKind kind, int milliseconds) {
    ShowNotification(title, text, static_cast<int>(kind), milliseconds);
}

void ShowPlainMessage(const QString& text) {
    QWidget* owner =
        ActiveNotificationTarget != nullptr ? ActiveNotificationTarget->MessageOwner() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, ProductName, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Offer(const TUpdateDescriptor& descriptor) {
    UpdateOffered = true;
    if (ActiveUpdateView != nullptr) {
        ActiveUpdateView->SetCaption(ProductName + u' ' + ProductVersion + u" Build "_s +
                                     QString::number(BuildNumber));
        ActiveUpdateView->UpdateDownloader().Items.at(0).URL = descriptor.FileName;
    }
    OfferedSignature = descriptor.Signature;
    Notify(u"Доступно обновление"_s,
           u"Доступна новая версия "_s + descriptor.Version +
               u"\n\nКликните на это сообщение чтобы начать загрузку."_s,
           NotifyKind::Information, 10000);
}

}  // namespace

void CheckForUpdate(bool manual) {
    if (ActiveUpdateView != nullptr) {
        ActiveUpdateView->UpdateChecks().Ask(manual);
    }
}

bool UpdateCheckRunning() {
    return ActiveUpdateView != nullptr && ActiveUpdateView->UpdateChecks().Running();
}

QString UpdateDescriptorUrl() {
    return UpdateServerUrl(kDescriptorPath);
}

void ApplyUpdateDescriptor(bool manual, bool downloaded) {
    const QString descriptorPath = ProgramFile(UpdateDescriptorFile);
    const std::optional<QStringList> lines =
        downloaded ? ReadTextLines(descriptorPath) : std::nullopt;
    // Gone before anything is shown, since a message box waits for the user; a file left by an
    // earlier run goes too.
    QFile::remove(descriptorPath);
    if (!downloaded) {
        if (manual) {
            Notify(kErrorTitle, u"Не удалось подключиться к серверу."_s, NotifyKind::Error, 4000);
        }
        return;
    }
    const TUpdateDescriptor descriptor =
        ReadUpdateDescriptor(lines.value_or(QStringList()), BuildNumber);
    switch (descriptor.Kind) {
        case TUpdateDescriptor::TKind::Foreign:
            if (manual) {
                Notify(kErrorTitle, u"Не удалось проверить наличие обновлений."_s,
                       NotifyKind::Error, 6000);
            }
            break;
        case TUpdateDescriptor::TKind::Newer:
            Offer(descriptor);
            break;
        case TUpdateDescriptor::TKind::UpToDate:
            if (manual) {
                Notify(u"Обновления недоступны"_s, u"Вы используете последнюю версию."_s,
                       NotifyKind::None, 5000);
            }
            break;
    }
}

QString OfferedUpdateFileName() {
    return ActiveUpdateView != nullptr ? ActiveUpdateView->UpdateDownloader().Items.at(0).URL
                                       : QString();
}

void DownloadUpdate(const QString& fileName) {
    if (ActiveUpdateView == nullptr) {
        return;
    }
    TWebCopy& webCopy = ActiveUpdateView->UpdateDownloader();
    // A second click while the file arrives changes nothing.
    if (webCopy.Busy()) {
        return;
    }
    TWebCopyItem& item = webCopy.Items.at(0);
    // The name was checked when the descriptor was read; the address is built from it only.
    item.URL = IsPlainUpdateFileName(fileName) ? UpdateServerUrl(kFilesPath + fileName) : QString();
    item.TargetDir = ProgramFolder();
    item.TargetFilename = kUpdateFile;
    DownloadSignature = OfferedSignature;
    ActiveUpdateView->ShowUpdateProgress();
    webCopy.Execute();
    // The component reads its items at the start: the offer's name goes back for a later try.
    item.URL = fileName;
}

void UpdateDownloaded() {
    const QString program = ProgramFile(kUpdateFile);
    const QString key = SettingsF != nullptr ? SettingsF->UpdatePublicKey : QString();
    const TUpdateVerdict verdict =
        VerifyUpdateFile(program, DownloadSignature, key, CurrentNetLimits().maxBodyBytes);
    if (verdict != TUpdateVerdict::Verified) {
        QFile::remove(program);
        Notify(kErrorTitle,
               u"Загруженный файл обновления не прошёл проверку подлинности и удалён. "
               u"Обновление не установлено."_s,
               NotifyKind::Error, 6000);
        return;
    }
    // The offer is taken: a balloon clicked while the message waits must not fetch the file
    // again over the one just verified.
    UpdateOffered = false;
    ShowPlainMessage(u"Загрузка обновления завершена, радио будет закрыто."_s);
    // The stations hidden as not working get another chance with the new program.
    QFile::remove(HiddenStationsPath());
    const QString script = ProgramFile(kUpdateScript);
    const QByteArray text =
        UpdateScript(ProgramFolder(), program, InstanceLockPath(InstanceMutexName));
    // Without the script on its way the program stays: ending it would leave the user with none.
    if (!WriteFileAtomic(script, text) || !StartShellScript(script)) {
        Notify(kErrorTitle, u"Не удалось запустить установку обновления."_s, NotifyKind::Error,
               6000);
        return;
    }
    // The orderly end: settings and favourites are saved while the script waits for this
    // process to release its single-instance lock.
    QCoreApplication::exit(0);
}
