/*
 * Applies the start options in one pass over the arguments, comparing each with every option name
 * and acting on the main window, the compact view and the search results window. The last two are
 * reached through the program-wide window references, which may still be null. Failures of -play
 * are reported in a plain modal box, and the start goes on.
 */
#include "app/CommandLine.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/FindedStationsForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "settings/Vars.h"
#include "views/CompactForm.h"

using namespace Qt::StringLiterals;

namespace {

// The plain modal message of the start: the application title as caption, no icon.
void ShowStartMessage(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ProductName, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SyncCompactSlider(const TForm1& form) {
    if (CompactF == nullptr) {
        return;
    }
    CompactF->TakeVolumeFrom(*form.TrackBar1);
}

// Both main lists lose their pictures and turn into plain lists. The search results window, if it
// exists, only loses its large pictures.
void RemoveIcons(TForm1& form) {
    for (TsListView* list : {form.sListView1, form.lvFavorites}) {
        list->SetLargeImages(nullptr);
        list->SetGroupImages(nullptr);
        list->SetPlainListStyle();
    }
    if (FindedStationsF != nullptr) {
        FindedStationsF->sListView1->SetLargeImages(nullptr);
    }
}

void PlayNamedStation(TForm1& form, const QStringList& arguments, qsizetype i) {
    // The station name is the next argument. If -play comes last or is followed by an empty
    // argument, the error message is shown. The loop does not skip that name, so it is also
    // compared with the option names.
    const QString name = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
    if (name.isEmpty()) {
        ShowStartMessage(&form, u"Параметр \"-play\" задан неверно."_s);
        return;
    }
    // Any standard exception thrown by the lookup or by the start of playback ends in the same
    // message.
    try {
        QString address;
        StationUrlByName(*form.sListView1, name, address);
        PlayStream(address);
    } catch (const std::exception&) {
        ShowStartMessage(
            &form, u"Не удалось воспроизвести радиостанцию. Параметр \"-play\" задан неверно."_s);
    }
}

}  // namespace

void ProcessCommandLine(TForm1& form, const QStringList& arguments) {
    const qsizetype count = arguments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"-dx") {
            PlayerBackend = TPlayerBackend::DX;
            // The level loaded from the settings (0..100) carries over to the attenuation scale;
            // a slider already on that scale keeps its position.
            const bool levelScale = form.TrackBar1->maximum() > 0;
            // The level is read before the range changes, because setMaximum(0) would clamp it.
            // For example, 60 becomes 60 * 50 - 5000 = -2000, 100 becomes 0 and 0 becomes -5000.
            const int level = std::clamp(form.TrackBar1->value(), 0, 100);
            form.TrackBar1->setMaximum(0);
            form.TrackBar1->setMinimum(-5000);
            if (levelScale) {
                form.TrackBar1->setValue(level * 50 - 5000);
            }
        }
        if (argument == u"-wmp") {
            PlayerBackend = TPlayerBackend::WMP;
            // Restores the level scale and full volume, whatever the slider showed before.
            form.TrackBar1->setMaximum(100);
            form.TrackBar1->setMinimum(0);
            form.TrackBar1->setValue(100);
        }
        SyncCompactSlider(form);
        if (argument == u"-upd") {
            QMessageBox box(QMessageBox::Question, ProductName,
                            u"Программа успешно обновлена! Спасибо что выбрали наш радио "
                            u"проигрыватель!"_s,
                            QMessageBox::Ok, &form);
            box.exec();
        }
        if (argument == u"-tray") {
            form.isHideToTray = true;
            form.Image3Click();
        }
        if (argument == u"-noicons") {
            RemoveIcons(form);
        }
        if (argument == u"-play") {
            PlayNamedStation(form, arguments, i);
        }
        if (argument == u"-fav") {
            form.imFavClick();
        }
    }
}
