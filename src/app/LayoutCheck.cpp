#include "app/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

bool Captioned(const QWidget& widget) {
    // A tool button that shows its picture alone (a line edit's action) names itself only to
    // screen readers and in its tooltip.
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
            return false;
        }
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return !button->text().isEmpty();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty();
    }
    // A spin box's or a combo box's own edit is sized by its box.
    return qobject_cast<const QLineEdit*>(&widget) != nullptr &&
           qobject_cast<const QAbstractSpinBox*>(widget.parentWidget()) == nullptr &&
           qobject_cast<const QComboBox*>(widget.parentWidget()) == nullptr;
}

QString CaptionOf(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        return edit->text();
    }
    return {};
}

QString NameOf(const QWidget& widget) {
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                         : widget.objectName();
}

// Reports one window once its showing has been laid out (the layouts run from the event loop).
class TLayoutCheckReport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QTimer::singleShot(0, this, [window = QPointer(static_cast<QWidget*>(watched))] {
                if (window != nullptr && window->isVisible()) {
                    Report(*window);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void Report(QWidget& window) {
        qsizetype checked = 0;
        const QStringList faults = LayoutFaults(window, &checked);
        const QByteArray name = NameOf(window).toUtf8();
        for (const QString& fault : faults) {
            std::fprintf(stderr, "layout-check: %s: FAULT %s\n", name.constData(),
                         fault.toUtf8().constData());
        }
        if (faults.isEmpty()) {
            std::fprintf(stderr, "layout-check: %s: %lld captions whole\n", name.constData(),
                         static_cast<long long>(checked));
        }
        std::fflush(stderr);
    }
};

}  // namespace

bool CaptionCut(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        // The button's own size hint holds its caption with the indicator and margins.
        const QSize needed = button->sizeHint();
        return needed.width() > button->width() || needed.height() > button->height();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        // The label's hint holds its whole text, its lines and markup laid out as it shows them.
        return label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                 : label->sizeHint().width() > label->width() ||
                                       label->sizeHint().height() > label->height();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        // What is typed may scroll sideways, but a line of the box's font is never cut in height.
        return edit->minimumSizeHint().height() > edit->height();
    }
    return false;
}

QStringList LayoutFaults(QWidget& window, qsizetype* checked) {
    QList<std::pair<QWidget*, QRect>> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // The tab bar's own scroll buttons are not the window's controls.
        if (Captioned(*child) && child->isVisibleTo(&window) &&
            qobject_cast<QTabBar*>(child->parentWidget()) == nullptr) {
            controls.append({child, QRect(child->mapTo(&window, QPoint(0, 0)), child->size())});
        }
    }
    QStringList faults;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const auto& [control, place] = controls[i];
        const QString name = NameOf(*control);
        if (CaptionCut(*control)) {
            faults << name + u" cuts its caption \""_s + CaptionOf(*control) + u'"';
        }
        if (!window.rect().contains(place)) {
            faults << name + u" leaves the window"_s;
        }
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (place.intersects(controls[j].second)) {
                faults << name + u" overlaps "_s + NameOf(*controls[j].first);
            }
        }
    }
    if (checked != nullptr) {
        *checked = controls.size();
    }
    return faults;
}

void InstallLayoutCheckReport() {
    if (qEnvironmentVariableIsEmpty("VOLNAR_CHECK_LAYOUT")) {
        return;
    }
    qApp->installEventFilter(new TLayoutCheckReport(qApp));
}
