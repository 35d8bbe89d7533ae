/*
 * A top-level window listing search results, with Close and Add-to-favourites buttons. The
 * constructor publishes the window through the global FindedStationsF, and the destructor clears
 * that pointer. SetResults refills the list in one batch, and ShowResults centres the window on
 * the primary screen the first time, then shows and focuses it. Playing a result and adding it to
 * the favourites both go through ActiveCatalogueView; nothing happens while that is null.
 */
#include "catalogue/FindedStationsForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/Forms.h"
#include "catalogue/CatalogueView.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"

using namespace Qt::StringLiterals;

TFindedStationsF::TFindedStationsF(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(u"FindedStationsF"_s);
    setWindowTitle(u"Найденые радиостанции"_s);
    resize(503, 340);

    sListView1 = new TsListView(this);
    sListView1->setObjectName(u"sListView1"_s);
    sListView1->SetLargeImages(&StationImages());
    sListView1->SetGroupView(false);

    Button1 = new QPushButton(u"Закрыть"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button2 = new QPushButton(u"Добавить в \"Избранное\""_s, this);
    Button2->setObjectName(u"Button2"_s);

    // The list fills the window above a strip with the two buttons at their designed sizes or
    // larger, as their captions need at the desktop's font.
    Button1->setMinimumSize(75, 25);
    Button2->setMinimumSize(145, 25);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    // The stretch keeps the add button at the left edge and Close at the right.
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(6);
    layout->addWidget(sListView1, 1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TFindedStationsF::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFindedStationsF::Button2Click);
    // Enter on the keyboard's current result may find it not yet selected: it is, then it plays.
    connect(sListView1, &TsListView::ItemDoubleClicked, this, [this](int index) {
        sListView1->SetSelected(index);
        sListView1DblClick();
    });

    // The pointer is cleared in the destructor, so it never outlives the window.
    FindedStationsF = this;
}

TFindedStationsF::~TFindedStationsF() {
    FindedStationsF = nullptr;
}

void TFindedStationsF::SetResults(std::vector<TListItem> results) {
    // The guard batches the list's updates during the clear and refill.
    const TListUpdateGuard batch(*sListView1);
    sListView1->ClearItems();
    for (TListItem& item : results) {
        sListView1->AddItem(std::move(item));
    }
}

void TFindedStationsF::ShowResults() {
    // placed_ makes the centring happen once, so later searches show the window wherever the user
    // left it.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // frameGeometry includes the title bar, so the whole window is centred within the
            // screen's available area.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
    // The list gets focus so the arrow keys and Enter work on the results at once.
    sListView1->setFocus(Qt::OtherFocusReason);
}

void TFindedStationsF::Button1Click() {
    // Hiding keeps the window and its results alive for the next ShowResults.
    hide();
}

void TFindedStationsF::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps Escape from reaching other widgets once the window is hidden.
        event->accept();
        Button1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindedStationsF::Button2Click() {
    const int selected = sListView1->Selected();
    // Selected() is negative when nothing is selected.
    if (selected < 0 || ActiveCatalogueView == nullptr) {
        return;
    }
    const TListItem& result = sListView1->Item(selected);
    // Items that are not stations have no address to add.
    if (result.IsStation()) {
        ActiveCatalogueView->AddToFavorites(result.SubItems.front());
    }
}

void TFindedStationsF::sListView1DblClick() {
    if (ActiveCatalogueView != nullptr) {
        ActiveCatalogueView->sListView1DblClick(sListView1);
    }
}
