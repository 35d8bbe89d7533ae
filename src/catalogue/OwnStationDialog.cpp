/*
 * Builds the dialog for entering a station of the user's own and checks its entries.
 * OwnStationProblem runs its checks in order and returns the first failure's message, or an empty
 * string. The Add button runs it on the trimmed entries and either accepts the dialog or shows the
 * message, leaving the dialog and its text open. Cancel rejects without any check.
 */
#include "catalogue/OwnStationDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "catalogue/StationFile.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

QString OwnStationProblem(const QString& name, const QString& address) {
    if (name.trimmed().isEmpty()) {
        return u"Введите название радиостанции."_s;
    }
    // A name containing "=" or StationFieldSeparator is refused before the address is looked at.
    if (name.contains(u'=') || name.contains(StationFieldSeparator)) {
        return u"Название радиостанции не может содержать знаки \"=\" и \"¦\"."_s;
    }
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != u"http"_s && scheme != u"https"_s && scheme != u"mms"_s) ||
        address.contains(StationFieldSeparator)) {
        return u"Адрес радиостанции должен быть адресом потока или списка воспроизведения, "
               u"начинающимся с http://, https:// или mms://."_s;
    }
    return {};
}

TOwnStationDialog::TOwnStationDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(u"OwnStationDialog"_s);
    setWindowTitle(u"Добавить свою радиостанцию"_s);

    eName = new QLineEdit(this);
    eName->setObjectName(u"eName"_s);
    eAddress = new QLineEdit(this);
    eAddress->setObjectName(u"eAddress"_s);
    eAddress->setPlaceholderText(u"http://"_s);
    bOk = new QPushButton(u"Добавить"_s, this);
    bOk->setObjectName(u"bOk"_s);
    // Being the default button, Add is pressed by Enter in either field.
    bOk->setDefault(true);
    bCancel = new QPushButton(u"Отмена"_s, this);
    bCancel->setObjectName(u"bCancel"_s);

    auto* fields = new QFormLayout;
    fields->addRow(u"Название:"_s, eName);
    fields->addRow(u"Адрес:"_s, eAddress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The width is fixed at 420, and the height is what the layout asks for.
    resize(420, sizeHint().height());

    connect(bOk, &QPushButton::clicked, this, &TOwnStationDialog::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TOwnStationDialog::Name() const {
    return eName->text().trimmed();
}

QString TOwnStationDialog::Address() const {
    return eAddress->text().trimmed();
}

void TOwnStationDialog::bOkClick() {
    const QString problem = OwnStationProblem(Name(), Address());
    if (problem.isEmpty()) {
        accept();
        return;
    }
    // The box is modal over the dialog, and the dialog stays open afterwards.
    QMessageBox box(QMessageBox::Warning, ProductName, problem, QMessageBox::Ok, this);
    box.exec();
}
