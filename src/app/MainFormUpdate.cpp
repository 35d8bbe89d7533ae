// The main window's part of the program update: the download component WebCopy1 and its events,
// the tray balloon's click and the tray item "Проверить обновления". The update itself lives in
// settings/ProgramUpdate.
#include <QProgressBar>
#include <algorithm>
#include <limits>

#include "app/MainForm.h"
#include "platform/net/WebCopy.h"
#include "settings/ProgramUpdate.h"
#include "settings/UpdateCheck.h"
#include "settings/UpdateState.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

void TForm1::CreateUpdate() {
    UpdateChecks_ = new TUpdateCheck(this);
    WebCopy1 = new TWebCopy(this);
    WebCopy1->setObjectName(u"WebCopy1"_s);
    WebCopy1->ShowDialog = false;
    connect(WebCopy1, &TWebCopy::OnCopyProgress, this, &TForm1::WebCopy1CopyProgress);
    connect(WebCopy1, &TWebCopy::OnError, this, &TForm1::WebCopy1Error);
    connect(WebCopy1, &TWebCopy::OnFileDone, this, &TForm1::WebCopy1FileDone);
    connect(WebCopy1, &TWebCopy::OnCopyDone, this, &TForm1::WebCopy1CopyDone);
    connect(JvTrayIcon1, &QSystemTrayIcon::messageClicked, this, &TForm1::JvTrayIcon1BalloonClick);
    connect(N7, &QAction::triggered, this, &TForm1::N7Click);
}

void TForm1::WebCopy1CopyProgress(int, qint64 size, qint64 totsize) {
    // The bar counts in int: large files are shown in KiB.
    const int shift = totsize > std::numeric_limits<int>::max() ? 10 : 0;
    pbUpdate->setMaximum(static_cast<int>(totsize >> shift));
    pbUpdate->setValue(static_cast<int>(std::min(size, totsize) >> shift));
    const QString caption = ProductName + u" [Загрузка обновления...]"_s;
    if (windowTitle() != caption) {
        setWindowTitle(caption);
    }
}

void TForm1::WebCopy1Error(int) {
    Panel1->show();
    pbUpdate->hide();
}

void TForm1::WebCopy1FileDone(int) {
    Panel1->show();
    pbUpdate->hide();
}

void TForm1::WebCopy1CopyDone() {
    Panel1->show();
    pbUpdate->hide();
    setWindowTitle(ProductName);
    // A failed transfer leaves the offer standing: a later balloon click tries again.
    if (!WebCopy1->Items.at(0).Success) {
        return;
    }
    UpdateDownloaded();
}

void TForm1::JvTrayIcon1BalloonClick() {
    if (UpdateOffered) {
        DownloadUpdate(OfferedUpdateFileName());
    }
}

void TForm1::N7Click() {
    CheckForUpdate(true);
}

void TForm1::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

TWebCopy& TForm1::UpdateDownloader() {
    return *WebCopy1;
}

TUpdateCheck& TForm1::UpdateChecks() {
    return *UpdateChecks_;
}

void TForm1::ShowUpdateProgress() {
    Panel1->hide();
    pbUpdate->setRange(0, 0);
    pbUpdate->setValue(0);
    pbUpdate->show();
}
