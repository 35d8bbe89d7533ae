#include "app/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

#include "settings/Vars.h"

void ShowErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ProductName, message, QMessageBox::Ok,
                    QApplication::activeWindow());
    // The message often quotes outside text (a line of a downloaded list, a server's reply):
    // markup in it is shown as the characters it is.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
