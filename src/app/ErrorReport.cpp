#include "app/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

#include "settings/Vars.h"

void ShowErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ProductName, message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
