#include "app/RecordingMenu.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

#include "playback/PipelineModule.h"
#include "settings/Notifications.h"

using namespace Qt::StringLiterals;

TRecordingMenu::TRecordingMenu(QMenu& trayMenu, QAction* before, QObject* parent)
    : QObject(parent), item_(new QAction(u"Записывать"_s, &trayMenu)) {
    item_->setObjectName(u"Record"_s);
    item_->setCheckable(true);
    trayMenu.insertAction(before, item_);
    connect(item_, &QAction::toggled, this, &TRecordingMenu::Toggled);
}

TRecordingMenu::~TRecordingMenu() {
    if (const pipeline::TModuleApi* module = LoadedPipelineModule()) {
        module->StopRecording();
    }
}

QString TRecordingMenu::RecordingFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) {
        music = QDir::homePath() + u"/Music"_s;
    }
    return music + u"/Volnar"_s;
}

void TRecordingMenu::Toggled(bool on) {
    if (!on) {
        if (const pipeline::TModuleApi* module = LoadedPipelineModule()) {
            module->StopRecording();
        }
        return;
    }
    // The recorder lives in the pipeline module, loaded by the first recording.
    QString why;
    const pipeline::TModuleApi* module = LoadPipelineModule(&why);
    if (module == nullptr) {
        QMetaObject::invokeMethod(this, [this, why] { Failed(why); }, Qt::QueuedConnection);
        return;
    }
    // The report comes on the recorder's writer thread; the object may be gone by the time the
    // UI thread runs it.
    QPointer<TRecordingMenu> self(this);
    module->StartRecording(RecordingFolder().toStdString(), [self](const std::string& message) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, text = QString::fromStdString(message)] {
                if (self) {
                    self->Failed(text);
                }
            },
            Qt::QueuedConnection);
    });
}

void TRecordingMenu::Failed(const QString& message) {
    // The recorder has ended already; unticking stops nothing more.
    item_->setChecked(false);
    ShowNotification(u"Запись остановлена"_s, message, static_cast<int>(NotifyKind::Warning),
                     10000);
}
