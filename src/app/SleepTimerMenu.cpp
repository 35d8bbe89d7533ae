#include "app/SleepTimerMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cmath>
#include <utility>

#include "playback/Player.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLinePrefix = u"Таймер сна: "_s;

// The tooltip with its sleep-timer line replaced (or dropped when line is empty). Other code sets
// the tooltip without knowing of the line, so it is put back on every tick.
QString WithSleepLine(const QString& tooltip, const QString& line) {
    QStringList lines = tooltip.split(u'\n');
    lines.removeIf([](const QString& l) { return l.startsWith(kLinePrefix); });
    if (!line.isEmpty()) {
        lines.append(line);
    }
    return lines.join(u'\n');
}

}  // namespace

qint64 TSleepTimerMenu::MinuteMs() {
    bool ok = false;
    const qint64 value = qEnvironmentVariableIntValue("VOLNAR_SLEEP_MINUTE_MS", &ok);
    return ok && value > 0 ? value : 60'000;
}

TSleepTimerMenu::TSleepTimerMenu(QMenu& trayMenu, QAction* before, QSystemTrayIcon& trayIcon,
                                 TPlayer& player, std::function<int()> silence,
                                 std::function<void()> pause, QObject* parent)
    : QObject(parent),
      trayIcon_(trayIcon),
      player_(player),
      silence_(std::move(silence)),
      pause_(std::move(pause)),
      timer_([this] { return clock_.elapsed(); }, MinuteMs()),
      choices_(new QActionGroup(this)) {
    clock_.start();
    auto* menu = new QMenu(u"Таймер сна"_s, &trayMenu);
    menu->setObjectName(u"SleepTimer"_s);
    menu->menuAction()->setObjectName(u"SleepTimer"_s);
    trayMenu.insertMenu(before, menu);
    for (const int minutes : {15, 30, 60, 90}) {
        QAction* item = menu->addAction(QString::number(minutes) + u" мин."_s);
        item->setCheckable(true);
        choices_->addAction(item);
        connect(item, &QAction::triggered, this, [this, minutes] { Choose(minutes); });
    }
    off_ = menu->addAction(u"Выключен"_s);
    off_->setCheckable(true);
    off_->setChecked(true);
    choices_->addAction(off_);
    connect(off_, &QAction::triggered, this, [this] { Choose(0); });
    connect(&tick_, &QTimer::timeout, this, &TSleepTimerMenu::Tick);
}

void TSleepTimerMenu::Choose(int minutes) {
    if (fading_) {
        // A new choice during the fade gives the listener's level back at once.
        player_.Engine().SetVolume(level_);
        fading_ = false;
    }
    timer_.Start(minutes);
    if (minutes == 0) {
        tick_.stop();
        ShowMinutesLeft(0);
        return;
    }
    tick_.start(1000);
    Tick();
}

void TSleepTimerMenu::Tick() {
    const TSleepTimer::TStep step = timer_.Poll();
    switch (step.Phase) {
        case TSleepTimer::TPhase::Off:
            tick_.stop();
            return;
        case TSleepTimer::TPhase::Counting:
            ShowMinutesLeft(step.MinutesLeft);
            // The last look before the fade falls on its start: a second late would cut the
            // first part of the fade off as one step down.
            tick_.start(static_cast<int>(std::clamp<std::int64_t>(step.MsToFade, 1, 1000)));
            return;
        case TSleepTimer::TPhase::Fading: {
            TPlayerEngine& engine = player_.Engine();
            if (!fading_) {
                fading_ = true;
                level_ = engine.Volume();
                // A few steps a second make the fade smooth to the ear.
                tick_.start(std::max<int>(20, static_cast<int>(timer_.FadeMs() / 120)));
            } else if (engine.Volume() != lastSet_) {
                level_ = engine.Volume();  // the listener moved a slider during the fade
            }
            const int silence = silence_();
            lastSet_ = silence + static_cast<int>(std::lround((level_ - silence) * step.Gain));
            engine.SetVolume(lastSet_);
            ShowMinutesLeft(0);
            return;
        }
        case TSleepTimer::TPhase::Expired:
            EndFade();
            return;
    }
}

void TSleepTimerMenu::EndFade() {
    tick_.stop();
    timer_.Stop();
    TPlayerEngine& engine = player_.Engine();
    if (!fading_) {
        level_ = engine.Volume();  // the whole fade fell between two ticks
    }
    fading_ = false;
    switch (engine.State()) {
        case TPlayerState::Idle:
        case TPlayerState::Paused:
        case TPlayerState::Ended:
        case TPlayerState::Failed:
            if (player_.Reconnecting()) {
                pause_();
            }
            break;
        default:
            pause_();
            break;
    }
    engine.SetVolume(level_);
    off_->setChecked(true);
    ShowMinutesLeft(0);
}

void TSleepTimerMenu::ShowMinutesLeft(int minutes) {
    const QString line =
        minutes > 0 ? kLinePrefix + QString::number(minutes) + u" мин."_s : QString();
    const QString tooltip = WithSleepLine(trayIcon_.toolTip(), line);
    if (tooltip != trayIcon_.toolTip()) {
        trayIcon_.setToolTip(tooltip);
    }
}
