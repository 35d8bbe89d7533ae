/*
 * Gives four of the program's window classes the window role for screen readers through a factory
 * installed once with Qt's accessibility layer; for any other object it returns nullptr, which
 * leaves that object to Qt's own interfaces.
 */
#include "app/AccessibleWindows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    static const QString windowClasses[] = {QStringLiteral("TForm1"), QStringLiteral("TCompactF"),
                                            QStringLiteral("TInfoF"),
                                            QStringLiteral("TFindedStationsF")};
    auto* widget = qobject_cast<QWidget*>(object);
    // Only top-level widgets qualify, whatever their class name.
    if (widget == nullptr || !widget->isWindow())
        return nullptr;
    for (const QString& name : windowClasses) {
        if (className == name)
            return new QAccessibleWidget(widget, QAccessible::Window);  // owned by the registry
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleWindows() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(WindowFactory);
        installed = true;
    }
}
