// The station list control on the offscreen platform: rows shown for groups and items, collapsing,
// the plain style, the signals, the tile layout, and a list of 100,000 items.
#include "catalogue/StationListView.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>

#include "support/QtPrinters.h"
#include "support/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

// The control wraps a QListView; helpers reach its model and geometry through the first one
// findChild returns.
QListView* Body(const TsListView& list) {
    return list.findChild<QListView*>();
}

// Rows that cannot be selected are taken as group headers and bracketed, so header Alpha reads
// "[Alpha]" while item a1 stays "a1".
QString RowText(const QAbstractItemModel& model, int row) {
    const QModelIndex index = model.index(row, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    return (model.flags(index) & Qt::ItemIsSelectable) ? text : u"["_s + text + u"]"_s;
}

// What the view shows, headers in brackets.
QStringList Rows(const TsListView& list) {
    const QAbstractItemModel& model = *Body(list)->model();
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r)
        rows << RowText(model, r);
    return rows;
}

// What the view should show, worked out from the control's data alone.
QStringList ExpectedRows(const TsListView& list) {
    QStringList rows;
    // With group view off, or in the plain style, the rows are just the captions in list order.
    if (!list.GroupView() || list.PlainListStyle()) {
        for (int i = 0; i < list.ItemCount(); ++i)
            rows << list.Item(i).Caption;
        return rows;
    }
    // Groups go in index order; a group with no members adds no header, and a collapsed one keeps
    // only its header. With the fixture, Beta is empty, so the rows are [Alpha], a1, a2, [Gamma],
    // c1, c2.
    for (int g = 0; g < list.GroupCount(); ++g) {
        QStringList members;
        for (int i = 0; i < list.ItemCount(); ++i) {
            if (list.Item(i).GroupID == g)
                members << list.Item(i).Caption;
        }
        if (members.isEmpty())
            continue;
        rows << u"["_s + list.Group(g).Header + u"]"_s;
        if (!list.GroupCollapsed(g))
            rows += members;
    }
    // Items whose GroupID lies outside 0..GroupCount()-1 belong to no group and follow all groups,
    // in list order.
    for (int i = 0; i < list.ItemCount(); ++i) {
        const int g = list.Item(i).GroupID;
        if (g < 0 || g >= list.GroupCount())
            rows << list.Item(i).Caption;
    }
    return rows;
}

// Looks a row up by its shown text, headers in brackets; gives -1 if absent.
int RowOf(const TsListView& list, const QString& text) {
    return int(Rows(list).indexOf(text));
}

QRect RectOf(const TsListView& list, const QString& text) {
    const QListView* body = Body(list);
    return body->visualRect(body->model()->index(RowOf(list, text), 0));
}

// Only the release carries no held button. sendEvent delivers straight to the target, without the
// window system.
void Mouse(QWidget* target, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void Click(QWidget* target, QPoint at) {
    Mouse(target, QEvent::MouseButtonPress, at);
    Mouse(target, QEvent::MouseButtonRelease, at);
}

// Same order as a real double-click: press, release, double-click event, release, so the header
// toggle on the first click and the later double-click can be told apart.
void DoubleClick(QWidget* target, QPoint at) {
    Click(target, at);
    Mouse(target, QEvent::MouseButtonDblClick, at);
    Mouse(target, QEvent::MouseButtonRelease, at);
}

// The values a signal of the list carried, oldest first.
struct Recorder {
    Recorder(TsListView* list, void (TsListView::*signal)(int)) {
        QObject::connect(list, signal, list, [this](int value) { values.push_back(value); });
    }
    // Removes and returns the oldest value; there must be at least one.
    int Take() {
        const int value = values.front();
        values.erase(values.begin());
        return value;
    }
    std::vector<int> values;
};

class StationListViewTest : public ::testing::Test {
protected:
    // One application object serves the whole suite and exists before any widget.
    static void SetUpTestSuite() { TestApplication(); }

    // Beta, group 1, stays empty. Items alternate between groups 0 and 2, so list order a1, c1,
    // a2, c2 differs from grouped row order.
    void SetUp() override {
        list_.AddGroup(u"Alpha"_s, 1);
        list_.AddGroup(u"Beta"_s, 2);
        list_.AddGroup(u"Gamma"_s, 3);
        list_.AddItem({u"a1"_s, {u"http://a1/"_s}, 0, 0});
        list_.AddItem({u"c1"_s, {u"http://c1/"_s}, 2, 1});
        list_.AddItem({u"a2"_s, {u"http://a2/"_s}, 0, 0});
        list_.AddItem({u"c2"_s, {u"http://c2/"_s}, 2, 0});
        list_.SetGroupView(true);
    }

    // processEvents handles the pending show and resize, and doItemsLayout forces the item
    // positions so visualRect is valid right away.
    void Show(QSize size = {500, 400}) {
        list_.resize(size);
        list_.show();
        Layout();
    }
    void Layout() {
        QCoreApplication::processEvents();
        Body(list_)->doItemsLayout();
    }

    TsListView list_;
};

TEST_F(StationListViewTest, GroupsShowTheirItemsUnderAHeaderAndEmptyGroupsNothing) {
    EXPECT_EQ(Rows(list_),
              (QStringList{u"[Alpha]"_s, u"a1"_s, u"a2"_s, u"[Gamma]"_s, u"c1"_s, u"c2"_s}));
    list_.SetGroupView(false);
    EXPECT_EQ(Rows(list_), (QStringList{u"a1"_s, u"c1"_s, u"a2"_s, u"c2"_s}));
}

TEST_F(StationListViewTest, ACollapsedGroupKeepsOnlyItsHeader) {
    list_.SetGroupCollapsed(0, true);
    EXPECT_EQ(Rows(list_), (QStringList{u"[Alpha]"_s, u"[Gamma]"_s, u"c1"_s, u"c2"_s}));
    list_.SetGroupCollapsed(0, false);
    EXPECT_EQ(Rows(list_), ExpectedRows(list_));
    // Four items plus the headers of the two non-empty groups.
    EXPECT_EQ(Rows(list_).size(), 6);

    // The user collapses a group by clicking its header; a double-click toggles it only once.
    Show();
    QWidget* viewport = Body(list_)->viewport();
    // A single click on a header is enough to collapse its group.
    Click(viewport, RectOf(list_, u"[Gamma]"_s).center());
    EXPECT_TRUE(list_.GroupCollapsed(2));
    EXPECT_EQ(Rows(list_), (QStringList{u"[Alpha]"_s, u"a1"_s, u"a2"_s, u"[Gamma]"_s}));
    Layout();
    // Made after the single click, so only the double-click's signals are recorded.
    Recorder doubleClicks(&list_, &TsListView::ItemDoubleClicked);
    // The first click of the double-click collapses Alpha; the double-click event must neither
    // toggle it back nor report a header as an item.
    DoubleClick(viewport, RectOf(list_, u"[Alpha]"_s).center());
    EXPECT_TRUE(list_.GroupCollapsed(0));
    EXPECT_TRUE(doubleClicks.values.empty());
}

TEST_F(StationListViewTest, RowsFollowEveryKindOfChange) {
    // A fixed seed replays the same 600 steps every run, so a failing step number can be
    // reproduced.
    QRandomGenerator random(20240611);
    int serial = 0;
    const auto addItem = [&] {
        // Group ids beyond the groups stand for items the control holds but cannot group.
        const int group = int(random.bounded(-1, list_.GroupCount() + 2));
        list_.AddItem({u"i%1"_s.arg(++serial), {u"http://x/"_s}, group, 0});
    };
    for (int step = 0; step < 600; ++step) {
        // Actions 0-3 add, 4-5 delete, 6 toggles a collapse, 7 toggles group view, 8 renames, 9
        // batches. With an empty list, 4 and 5 fall through to the batch branch.
        const int action = int(random.bounded(10));
        if (action <= 3) {
            addItem();
        } else if (action <= 5 && list_.ItemCount() > 0) {
            list_.DeleteItem(int(random.bounded(list_.ItemCount())));
        } else if (action == 6) {
            const int g = int(random.bounded(list_.GroupCount()));
            list_.SetGroupCollapsed(g, !list_.GroupCollapsed(g));
        } else if (action == 7) {
            list_.SetGroupView(!list_.GroupView());
        } else if (action == 8) {
            const int g = int(random.bounded(list_.GroupCount()));
            list_.SetGroupHeader(g, u"G%1 (%2)"_s.arg(g).arg(step));
            // One time in eight a group is appended, so ids that were out of range can become
            // grouped.
            if (random.bounded(8) == 0)
                list_.AddGroup(u"Extra"_s, 0);
        } else {
            // The guard batches the changes inside its scope; rows are compared only after it
            // ends.
            const TListUpdateGuard batch(list_);
            for (int k = 0; k < 5; ++k)
                addItem();
            if (list_.ItemCount() > 0)
                list_.DeleteItem(int(random.bounded(list_.ItemCount())));
            // Removes every item whose caption ends in 7, for example i7 or i17.
            list_.DeleteItemsIf([](const TListItem& item) { return item.Caption.endsWith(u'7'); });
        }
        ASSERT_EQ(Rows(list_), ExpectedRows(list_)) << "after step " << step;
    }
}

TEST_F(StationListViewTest, SelectionFollowsItsItem) {
    Recorder changes(&list_, &TsListView::SelectionChanged);
    // The signal carries the list index 2, while the view's current row is a2's row in group
    // order.
    list_.SetSelected(2);  // a2
    EXPECT_EQ(changes.Take(), 2);
    EXPECT_EQ(Body(list_)->currentIndex().row(), RowOf(list_, u"a2"_s));

    list_.DeleteItem(0);  // a1 goes; a2 moves up a place without a new selection
    EXPECT_EQ(list_.Selected(), 1);
    EXPECT_EQ(list_.Item(list_.Selected()).Caption, u"a2"_s);
    EXPECT_TRUE(changes.values.empty());

    list_.SetGroupCollapsed(0, true);  // still selected, though out of sight
    list_.SetGroupCollapsed(0, false);
    EXPECT_EQ(list_.Selected(), 1);
    EXPECT_TRUE(Body(list_)->selectionModel()->isRowSelected(RowOf(list_, u"a2"_s)));

    // Deleting the selected item clears the selection and emits exactly one -1.
    list_.DeleteItem(1);
    EXPECT_EQ(list_.Selected(), -1);
    ASSERT_EQ(changes.values.size(), 1u);
    EXPECT_EQ(changes.Take(), -1);
    // Nor does the view show a neighbour as selected: what the user sees is what a double-click
    // would start.
    EXPECT_FALSE(Body(list_)->selectionModel()->hasSelection());

    Show();
    Click(Body(list_)->viewport(), RectOf(list_, u"c2"_s).center());  // now the second item
    EXPECT_EQ(list_.Selected(), 1);
    ASSERT_EQ(changes.values.size(), 1u);
    EXPECT_EQ(changes.Take(), 1);

    // The same on a shown list, where the view moves its highlight to the next row itself.
    list_.DeleteItem(1);
    EXPECT_EQ(list_.Selected(), -1);
    EXPECT_FALSE(Body(list_)->selectionModel()->hasSelection());
    // Only the single -1 arrives, no signal for the neighbouring row.
    EXPECT_EQ(changes.values, std::vector<int>{-1});
}

TEST_F(StationListViewTest, DoubleClickAndEnterGiveTheItemsListIndex) {
    Show();
    Recorder doubleClicks(&list_, &TsListView::ItemDoubleClicked);
    // a2 is the third item of the list but the second row of its group.
    DoubleClick(Body(list_)->viewport(), RectOf(list_, u"a2"_s).center());
    ASSERT_EQ(doubleClicks.values.size(), 1u);
    // The signal gives the list index, not the row.
    EXPECT_EQ(doubleClicks.Take(), 2);

    list_.SetSelected(1);  // c1
    // Return on the body reports the selected item, c1 at index 1, through the same signal.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Body(list_), &enter);
    ASSERT_EQ(doubleClicks.values.size(), 1u);
    EXPECT_EQ(doubleClicks.Take(), 1);
}

TEST_F(StationListViewTest, TilesRunLeftToRightUnderHeadersAsWideAsTheList) {
    Show({500, 400});
    const QListView* body = Body(list_);
    const QRect alpha = RectOf(list_, u"[Alpha]"_s);
    const QRect a1 = RectOf(list_, u"a1"_s);
    const QRect a2 = RectOf(list_, u"a2"_s);
    const QRect gamma = RectOf(list_, u"[Gamma]"_s);
    // The header spans the viewport, less at most 40 pixels, and never passes its right edge.
    EXPECT_GT(alpha.width(), body->viewport()->width() - 40);
    EXPECT_LE(alpha.right(), body->viewport()->width());
    EXPECT_GT(a1.top(), alpha.bottom());
    // The first tile starts within 4 pixels of the header's left edge; a2 sits on the same row to
    // its right.
    EXPECT_LE(a1.left(), alpha.left() + 4);
    EXPECT_EQ(a2.top(), a1.top());
    EXPECT_GT(a2.left(), a1.right());
    EXPECT_GT(gamma.top(), a1.bottom());
    EXPECT_GE(a1.height(), 32 + 8);  // a 32 x 32 icon with its caption under it

    // Narrower than two tiles: the tiles wrap, the headers shrink with the list.
    list_.resize(a1.width() + a1.width() / 2 + 30, 400);
    Layout();
    EXPECT_GT(RectOf(list_, u"a2"_s).top(), RectOf(list_, u"a1"_s).bottom());
    EXPECT_LE(RectOf(list_, u"[Alpha]"_s).right(), body->viewport()->width());
}

TEST_F(StationListViewTest, PlainStyleIsATextListWithoutIconsOrHeaders) {
    const std::vector<QIcon> images(4, QIcon(QPixmap(32, 32)));
    list_.SetLargeImages(&images);
    list_.SetGroupImages(&images);
    const QAbstractItemModel& model = *Body(list_)->model();
    // Row 1 is a1, under the [Alpha] header, and carries an icon in the tile style.
    EXPECT_FALSE(model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    list_.SetPlainListStyle();
    // A second call must change nothing further.
    list_.SetPlainListStyle();
    EXPECT_EQ(Rows(list_), (QStringList{u"a1"_s, u"c1"_s, u"a2"_s, u"c2"_s}));
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_FALSE(model.index(r, 0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(Body(list_)->flow(), QListView::TopToBottom);
    EXPECT_TRUE(list_.GroupView());  // the setting is kept, the style just has no groups

    Show({300, 300});
    const QRect first = RectOf(list_, u"a1"_s);
    const QRect second = RectOf(list_, u"c1"_s);
    EXPECT_GT(second.top(), first.top());
    // Plain rows are shorter than a 32-pixel icon.
    EXPECT_LT(first.height(), 32);
}

TEST_F(StationListViewTest, ScreenReadersReadItemsAndHeadersByName) {
    list_.setObjectName(u"sListView1"_s);
    // The object name carries over to the body.
    EXPECT_EQ(Body(list_)->objectName(), u"sListView1"_s);
    const QAbstractItemModel& model = *Body(list_)->model();
    // A header's accessible text is its bare header text, without brackets.
    EXPECT_EQ(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), u"Alpha"_s);
    EXPECT_EQ(model.index(1, 0).data(Qt::AccessibleTextRole).toString(), u"a1"_s);
    list_.SetGroupHeader(0, u"Alpha (2)"_s);
    EXPECT_EQ(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), u"Alpha (2)"_s);
}

TEST_F(StationListViewTest, AHundredThousandItemsAreShownAfterOneRebuild) {
    constexpr int kItems = 100'000;
    const QAbstractItemModel& model = *Body(list_)->model();
    int resets = 0;
    int inserts = 0;
    // The whole batch must reach the model as one reset and no row insert.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
    {
        const TListUpdateGuard batch(list_);
        // ClearItems drops the fixture's items; group view goes off and on again inside the same
        // batch.
        list_.ClearItems();
        list_.SetGroupView(false);
        for (int i = 0; i < kItems; ++i)
            list_.AddItem({u"Station %1"_s.arg(i), {u"http://h/%1"_s.arg(i)}, i % 3, 0});
        list_.SetGroupView(true);
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(inserts, 0);
    ASSERT_EQ(model.rowCount(), kItems + 3);
    EXPECT_EQ(RowText(model, 0), u"[Alpha]"_s);
    EXPECT_EQ(RowText(model, 1), u"Station 0"_s);
    EXPECT_EQ(RowText(model, 2), u"Station 3"_s);

    Show();
    // Selecting the last item scrolls it into view: its rect meets the viewport.
    list_.SetSelected(kItems - 1);
    const QModelIndex last = Body(list_)->currentIndex();
    EXPECT_EQ(last.data().toString(), u"Station 99999"_s);
    EXPECT_TRUE(Body(list_)->viewport()->rect().intersects(Body(list_)->visualRect(last)));

    // Deleting Station 0 removes one row. The selected index shifts from 99999 to 99998 and still
    // points at Station 99999.
    list_.DeleteItem(0);
    EXPECT_EQ(model.rowCount(), kItems + 2);
    EXPECT_EQ(list_.Selected(), kItems - 2);
    EXPECT_EQ(Body(list_)->currentIndex().data().toString(), u"Station 99999"_s);
    // Group 1 holds 33,333 items, which is kItems / 3 in integer division; the return value is the
    // number removed.
    EXPECT_EQ(list_.DeleteItemsIf([](const TListItem& item) { return item.GroupID == 1; }),
              kItems / 3);
    EXPECT_EQ(Rows(list_), ExpectedRows(list_));
}

}  // namespace
