#include "app/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

void ShowErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
