// The dialog that adds a station of the user's own to the favourites: a name and the address of
// a stream or a playlist (http, https or mms). A wrong entry is refused with a message saying
// why, and the dialog stays open with what was typed.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

// Why a name and an address cannot make a favourite (a message for the user); empty when they can.
QString OwnStationProblem(const QString& name, const QString& address);

class TOwnStationDialog : public QDialog {
    Q_OBJECT
public:
    explicit TOwnStationDialog(QWidget* parent = nullptr);

    QLineEdit* eName;
    QLineEdit* eAddress;
    QPushButton* bOk;
    QPushButton* bCancel;

    // The entries without the blanks around them.
    QString Name() const;
    QString Address() const;

    // Accepts the dialog when the entries make a favourite; otherwise tells the user why.
    void bOkClick();
};
