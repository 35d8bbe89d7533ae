// The main window's search: the box under the list that selects the first match as the user
// types, and its button (or Enter) that lists every matching station in the results window.
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/FindedStationsForm.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationSearch.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPlaceholder = u"Введите здесь название радиостанции..."_s;

void SetTextColour(QLineEdit& edit, const QColor& colour) {
    QPalette palette = edit.palette();
    if (palette.color(QPalette::Text) == colour) {
        return;
    }
    palette.setColor(QPalette::Text, colour);
    edit.setPalette(palette);
}

// The box's clicks and keys: a click into it is eFindClick, Escape hides it (Enter is the
// button's, through returnPressed).
class TFindBoxInput : public QObject {
public:
    explicit TFindBoxInput(TForm1& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            form_.eFindClick();
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            form_.eFind->hide();
            form_.SearchedList()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1& form_;
};

}  // namespace

void TForm1::CreateSearch() {
    SearchIndex = std::make_unique<TSearchIndex>();
    eFindButton = eFind->addAction(QIcon(UiPicture(u"search"_s)), QLineEdit::TrailingPosition);
    eFindButton->setObjectName(u"eFindButton"_s);
    eFindButton->setToolTip(u"Поиск станции"_s);
    eFindButton->setText(u"Поиск станции"_s);
    eFind->setAccessibleName(u"Название радиостанции"_s);
    eFind->installEventFilter(new TFindBoxInput(*this));
    connect(imSearch, &TImageButton::clicked, this, &TForm1::imSearchClick);
    connect(eFind, &QLineEdit::textChanged, this, &TForm1::eFindChange);
    connect(eFind, &QLineEdit::returnPressed, this, &TForm1::eFindButtonClick);
    connect(eFindButton, &QAction::triggered, this, &TForm1::eFindButtonClick);
}

TsListView* TForm1::SearchedList() const {
    return lvFavorites->isVisibleTo(this) ? lvFavorites : sListView1;
}

void TForm1::imSearchClick() {
    eFind->setVisible(!eFind->isVisibleTo(this));
    if (eFind->isVisibleTo(this)) {
        eFind->setFocus(Qt::OtherFocusReason);
        eFind->setText(kPlaceholder);
        // After the text, whose change turns the colour black: the placeholder shows gray.
        SetTextColour(*eFind, QColor(128, 128, 128));
        // Typing replaces it, so that the keyboard alone can search.
        eFind->selectAll();
    }
}

void TForm1::eFindClick() {
    if (eFind->text() == kPlaceholder) {
        eFind->clear();
        SetTextColour(*eFind, Qt::black);
    }
}

void TForm1::eFindChange() {
    SetTextColour(*eFind, Qt::black);
    TsListView& list = *SearchedList();
    const QString text = eFind->text();
    if (list.ItemCount() == 0 || text.isEmpty()) {
        return;
    }
    const int found = SearchIndex->FindFirst(list, text);
    if (found >= 0) {
        // Selecting scrolls the item into view, so that a match below the fold is seen.
        list.SetSelected(found);
    }
}

void TForm1::eFindButtonClick() {
    const TsListView& list = *SearchedList();
    const QString text = eFind->text();
    if (list.ItemCount() == 0 || text.isEmpty() || FindedStationsF == nullptr) {
        return;
    }
    std::vector<TListItem> found = FindStations(list, text, SearchIndex.get());
    const int count = static_cast<int>(found.size());
    FindedStationsF->SetResults(std::move(found));
    if (count == 0) {
        QMessageBox box(QMessageBox::NoIcon, ProductName,
                        u"Радиостанций по Вашему запросу не найдено."_s, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    FindedStationsF->setWindowTitle(u"Найденые радиостанции ("_s + QString::number(count) + u')');
    FindedStationsF->ShowResults();
}
