/*
 * Shows a list of station and command items, optionally under collapsible group headers, as icon
 * tiles or as a plain one-column list. TsListView::Impl owns all data in ListData.
 * StationListModel shows it through `rows`, a vector of row codes that point into that data.
 * StationListBody handles input and measures tiles and headers, and StationListDelegate draws from
 * those measures. Changes either patch `rows` directly (adding, removing, collapsing) or rebuild
 * it with BuildRows. Between BeginUpdate and the outermost EndUpdate, changes only mark the rows
 * stale, and one rebuild follows. The selected item index lives in Impl::selected and is copied
 * into the view's selection model; syncingSelection keeps the view's own selection moves from
 * flowing back.
 */
#include "catalogue/StationListView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "catalogue/CaptionWrap.h"

// The control is one QListView over a flat model whose rows are group headers and items. In the
// tile layout (left-to-right flow with wrapping) a header row is given almost the whole row's
// width, so the flow breaks before and after it and each group's tiles start on a new line.
// Collapsing a group removes its item rows from the model rather than hiding them in the view:
// QListView keeps hidden rows in a set of persistent indexes, which is slow at 100,000 items.

namespace {

constexpr int IconSize = 32;
constexpr int HeaderIconSize = 16;
constexpr int ArrowSize = 9;
constexpr int Padding = 4;
constexpr int Spacing = 2;
// The tile height is reserved for this many caption lines, and WrapCaption is given the same limit
// when painting.
constexpr int CaptionLines = 2;
// A header exactly as wide as the row would be given a row of its own before it.
constexpr int HeaderSlack = 4;

// Custom roles start above Qt::UserRole. The body reads IsHeaderRole to tell headers from items,
// and the delegate reads CollapsedRole for the arrow and DimmedRole for greying.
enum ListRole { IsHeaderRole = Qt::UserRole + 1, CollapsedRole, DimmedRole };

// The data of the control. A row code >= 0 is an item's index in list order; a code < 0 is the
// header of group -(code + 1).
struct ListData {
    std::vector<TListItem> items;
    std::vector<TListGroup> groups;
    // Indexed by group id: the number of items naming that id, counted whether or not their rows
    // are shown. Every change to items or groups keeps it in step.
    std::vector<int> groupItemCount;  // items per group position
    // Non-zero means the group's item rows are left out of the model.
    std::vector<char> collapsed;      // per group position
    bool groupView = false;
    bool headersShown = true;
    // The plain style overrides groupView: Grouped() is false while plain is set.
    bool plain = false;
    QStringList dimmedCommands;  // captions of command items drawn greyed
    // Not owned. nullptr, or an index outside the table, means the item or header is drawn without
    // an icon.
    const std::vector<QIcon>* largeImages = nullptr;
    const std::vector<QIcon>* groupImages = nullptr;

    bool Grouped() const { return groupView && !plain; }
    bool ValidGroup(int id) const { return id >= 0 && id < int(groups.size()); }
    // Rows a group's header takes in the group view.
    int HeaderLines() const { return headersShown ? 1 : 0; }
};

// Group 0 becomes -1 and group 3 becomes -4, so header codes never collide with item index 0.
// GroupOfCode undoes this: -4 gives 3.
constexpr int HeaderCode(int group) {
    return -(group + 1);
}
constexpr int GroupOfCode(int code) {
    return -code - 1;
}

const QIcon* Picture(const std::vector<QIcon>* images, int index) {
    if (images == nullptr || index < 0 || index >= int(images->size()))
        return nullptr;
    return &(*images)[size_t(index)];
}

class StationListModel final : public QAbstractListModel {
public:
    StationListModel(const ListData& data, QObject* parent)
        : QAbstractListModel(parent), data_(data) {}

    // Changed only by TsListView, between the matching begin/end calls.
    std::vector<int> rows;

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;

    bool IsHeaderRow(int row) const {
        // A row outside the model counts as no header, so callers may pass any row.
        return row >= 0 && row < int(rows.size()) && rows[size_t(row)] < 0;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return Qt::NoItemFlags;
        if (IsHeaderRow(index.row()))
            return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        const int code = rows[size_t(index.row())];
        if (code < 0) {
            const int group = GroupOfCode(code);
            // A header code naming a group that no longer exists yields no data instead of reading
            // past the group table.
            if (!data_.ValidGroup(group))
                return {};
            const TListGroup& header = data_.groups[size_t(group)];
            switch (role) {
                case Qt::DisplayRole:
                case Qt::AccessibleTextRole:
                    return header.Header;
                case Qt::DecorationRole:
                    if (const QIcon* icon = Picture(data_.groupImages, header.TitleImage))
                        return *icon;
                    return {};
                case IsHeaderRole:
                    return true;
                case CollapsedRole:
                    return data_.collapsed[size_t(group)] != 0;
                default:
                    return {};
            }
        }
        // Inside a batch the rows are brought up to date only at its end.
        if (code >= int(data_.items.size()))
            return {};
        const TListItem& item = data_.items[size_t(code)];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
            // The tooltip carries the whole caption, since a tile shows at most two wrapped lines
            // of it.
            case Qt::ToolTipRole:
                return item.Caption;
            case Qt::DecorationRole:
                if (const QIcon* icon = Picture(data_.largeImages, item.ImageIndex))
                    return *icon;
                return {};
            case IsHeaderRole:
                return false;
            case DimmedRole:
                // Only command items are dimmed, matched by caption; a station with the same
                // caption is never dimmed.
                return !item.IsStation() && data_.dimmedCommands.contains(item.Caption);
            default:
                return {};
        }
    }

private:
    const ListData& data_;
};

// The three callbacks are set by Impl and may be empty, so each use checks them. The sizes the
// delegate returns are recomputed here whenever the font, style, size or layout changes.
class StationListBody final : public QListView {
public:
    explicit StationListBody(QWidget* parent) : QListView(parent) { UpdateMetrics(); }

    std::function<void(const QModelIndex&)> toggleHeader;
    std::function<void(const QModelIndex&)> activateItem;
    std::function<void(const QModelIndex&)> spaceOnItem;

    int HeaderWidth() const { return headerWidth_; }
    int HeaderHeight() const { return headerHeight_; }
    QSize TileSize() const { return tileSize_; }
    QSize PlainSize() const { return plainSize_; }

    // The header width follows the viewport width, so it is measured again before every layout,
    // otherwise headers would keep an old row width.
    void doItemsLayout() override {
        UpdateMetrics();
        QListView::doItemsLayout();
    }

protected:
    void changeEvent(QEvent* event) override {
        QListView::changeEvent(event);
        // Font and style change the tile, header and plain sizes; the delayed layout makes the
        // view ask the delegate for them again.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            UpdateMetrics();
            scheduleDelayedItemsLayout();
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        // Measured before the base class lays out for the new size, so headers already span the
        // new width.
        UpdateMetrics();
        QListView::resizeEvent(event);
    }

    // A header toggles on the press itself; its double-click does nothing more, so that a
    // double-click on a header does not collapse and expand it again.
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (IsHeader(index)) {
            // A press with any other button on a header is still swallowed, so it neither toggles
            // nor changes the selection.
            if (event->button() == Qt::LeftButton && toggleHeader)
                toggleHeader(index);
            event->accept();
            return;
        }
        QListView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (IsHeader(indexAt(event->position().toPoint()))) {
            event->accept();
            return;
        }
        QListView::mouseDoubleClickEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex current = currentIndex();
        const int key = event->key();
        if (current.isValid() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (IsHeader(current)) {
                if (toggleHeader)
                    toggleHeader(current);
            } else if (activateItem) {
                activateItem(current);
            }
            event->accept();
            return;
        }
        // Only a bare Space is taken; Space with a modifier goes to QListView's own handling.
        if (key == Qt::Key_Space && current.isValid() && event->modifiers() == Qt::NoModifier) {
            if (IsHeader(current)) {
                if (toggleHeader)
                    toggleHeader(current);
            } else if (spaceOnItem) {
                spaceOnItem(current);
            }
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    static bool IsHeader(const QModelIndex& index) {
        return index.isValid() && index.data(IsHeaderRole).toBool();
    }

    // The width QListView lays a row out in (it reserves the vertical scroll bar up front).
    int LayoutWidth() const {
        int width = maximumViewportSize().width();
        const QStyle* s = style();
        if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
            s->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, verticalScrollBar()) ==
                0) {
            int frame = 0;
            if (s->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
                QStyleOption option;
                option.initFrom(this);
                frame = 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
            }
            width -=
                s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()) + frame;
        }
        return width;
    }

    void UpdateMetrics() {
        const QFontMetrics metrics(font());
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        // With an average character of 7 pixels and a line spacing of 16, a tile is max(40, 105) =
        // 105 wide and 4+32+4+2*16+4 = 76 high.
        tileSize_ =
            QSize(std::max(IconSize + 2 * Padding, metrics.averageCharWidth() * 15),
                  Padding + IconSize + Padding + CaptionLines * metrics.lineSpacing() + Padding);
        headerHeight_ = std::max(HeaderIconSize, boldMetrics.height()) + 2 * Padding;
        plainSize_ = QSize(metrics.averageCharWidth() * 20, metrics.height() + Padding);
        // The header leaves room for the view's spacing on both sides plus the slack. For example,
        // 583 - 2*2 - 4 = 575. The width is never below 1, even in a tiny window.
        headerWidth_ = std::max(1, LayoutWidth() - 2 * spacing() - HeaderSlack);
    }

    int headerWidth_ = 1;
    int headerHeight_ = 24;
    QSize tileSize_;
    QSize plainSize_;
};

class StationListDelegate final : public QStyledItemDelegate {
public:
    StationListDelegate(const ListData& data, const StationListModel& model, StationListBody* view)
        : QStyledItemDelegate(view), data_(data), model_(model), view_(view) {}

    // Headers take almost the whole row so the flow wraps around them; items all share one size, a
    // tile or a plain line.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (model_.IsHeaderRow(index.row()))
            return {view_->HeaderWidth(), view_->HeaderHeight()};
        return data_.plain ? view_->PlainSize() : view_->TileSize();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Clearing the enabled state makes Group() choose the palette's Disabled colours for the
        // dimmed command.
        if (index.data(DimmedRole).toBool())
            opt.state &= ~QStyle::State_Enabled;
        // The painter is saved and restored because the item and header painters change its pen
        // and font.
        painter->save();
        if (model_.IsHeaderRow(index.row()))
            PaintHeader(painter, opt, index);
        else
            PaintItem(painter, opt);
        painter->restore();
    }

private:
    // Disabled wins over active, so a dimmed item stays grey even in the focused window.
    static QPalette::ColorGroup Group(const QStyleOptionViewItem& opt) {
        if (!(opt.state & QStyle::State_Enabled))
            return QPalette::Disabled;
        return (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    }

    void PaintFocus(QPainter* painter, const QStyleOptionViewItem& opt) const {
        if (!(opt.state & QStyle::State_HasFocus))
            return;
        QStyleOptionFocusRect focus;
        // Copies only the QStyleOption part (rect, state, palette) into the focus option.
        focus.QStyleOption::operator=(opt);
        focus.backgroundColor =
            opt.palette.color(Group(opt), (opt.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                               : QPalette::Base);
        view_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view_);
    }

    // The whole tile (or the whole line in the plain style) is the selection, icon included.
    void PaintItem(QPainter* painter, const QStyleOptionViewItem& opt) const {
        const QRect r = opt.rect;
        const bool selected = (opt.state & QStyle::State_Selected) != 0;
        const QPalette::ColorGroup group = Group(opt);
        if (selected)
            painter->fillRect(r, opt.palette.brush(group, QPalette::Highlight));
        painter->setPen(
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        if (data_.plain) {
            const QRect textRect = r.adjusted(Padding, 0, -Padding, 0);
            painter->drawText(
                textRect, Qt::AlignLeft | Qt::AlignVCenter,
                opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
        } else {
            // The icon is centred across the tile at its top. For a tile at y 0 the icon spans
            // rows 4..35, and the caption starts at y 40.
            const QRect iconRect(r.x() + (r.width() - IconSize) / 2, r.y() + Padding, IconSize,
                                 IconSize);
            if (!opt.icon.isNull()) {
                opt.icon.paint(painter, iconRect, Qt::AlignCenter,
                               selected ? QIcon::Selected : QIcon::Normal);
            }
            const int width = r.width() - Padding;
            int y = iconRect.bottom() + 1 + Padding;
            const int lineSpacing = opt.fontMetrics.lineSpacing();
            // Each wrapped caption line is centred in the tile width less the padding, one line
            // spacing below the last.
            for (const QString& line : WrapCaption(opt.text, opt.font, width, CaptionLines)) {
                painter->drawText(QRect(r.x() + Padding / 2, y, width, lineSpacing),
                                  Qt::AlignHCenter | Qt::AlignTop, line);
                y += lineSpacing;
            }
        }
        PaintFocus(painter, opt);
    }

    void PaintHeader(QPainter* painter, const QStyleOptionViewItem& opt,
                     const QModelIndex& index) const {
        const QRect r = opt.rect;
        const QPalette::ColorGroup group = Group(opt);
        QStyle* style = view_->style();

        QStyleOption arrow;
        arrow.initFrom(view_);
        // The arrow points right for a collapsed group and down for an open one, vertically
        // centred, followed by the optional icon and the bold title.
        arrow.rect =
            QRect(r.x() + Padding, r.y() + (r.height() - ArrowSize) / 2, ArrowSize, ArrowSize);
        const bool collapsed = index.data(CollapsedRole).toBool();
        style->drawPrimitive(
            collapsed ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown, &arrow,
            painter, view_);
        int x = arrow.rect.right() + 1 + Padding;

        if (!opt.icon.isNull()) {
            opt.icon.paint(painter, QRect(x, r.y() + (r.height() - HeaderIconSize) / 2,
                                          HeaderIconSize, HeaderIconSize));
            x += HeaderIconSize + Padding;
        }

        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const QString text =
            metrics.elidedText(opt.text, Qt::ElideRight, std::max(0, r.right() - x - Padding));
        painter->setFont(bold);
        painter->setPen(opt.palette.color(group, QPalette::Text));
        painter->drawText(QRect(x, r.y(), r.right() - x, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + 2 * Padding;
        // The rule after the title is drawn only if there is room left before the right padding.
        if (x < r.right() - Padding) {
            painter->setPen(opt.palette.color(group, QPalette::Mid));
            const int y = r.center().y();
            painter->drawLine(x, y, r.right() - Padding, y);
        }
        PaintFocus(painter, opt);
    }

    const ListData& data_;
    const StationListModel& model_;
    StationListBody* view_;
};

}  // namespace

class TsListView::Impl {
public:
    explicit Impl(TsListView* owner);

    void ConfigureView();
    std::vector<int> BuildRows();
    void Rebuild();
    // Brings the rows up to date after a change the rows cannot follow step by step.
    void Changed() {
        if (updateDepth > 0)
            stale = true;
        else
            Rebuild();
    }
    // The rows match the data unless a change inside a batch could not be applied to them step by
    // step.
    bool RowsCurrent() const { return updateDepth == 0 || !stale; }

    int HeaderRow(int group) const;
    int ItemRow(int index) const;
    void InsertItemRow(int index);
    void RemoveItem(int index);
    void InsertRows(int at, const std::vector<int>& codes);
    void SetCollapsed(int group, bool collapse);

    void ShowSelection(bool scroll);
    void TakeViewSelection();
    void SelectionGone();

    TsListView* q;
    ListData data;
    StationListBody* view;
    StationListModel* model;
    int updateDepth = 0;
    bool stale = false;
    // The item index the list reports, or -1. The view's selection is only a copy of it and may be
    // empty while the item's group is collapsed.
    int selected = -1;
    quint64 revision = 0;
    // A new value, never given before in this run, for a list whose items changed.
    void ItemsChanged() {
        // The counter is shared by every list, so two lists never report the same revision.
        static quint64 lastRevision = 0;
        revision = ++lastRevision;
    }
    // Set while this code changes the view's selection, so TakeViewSelection ignores the view's
    // signals during that time.
    bool syncingSelection = false;
};

TsListView::Impl::Impl(TsListView* owner)
    : q(owner), view(new StationListBody(owner)), model(new StationListModel(data, view)) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Focus given to the list goes to the view, which is where the key handling is.
    owner->setFocusProxy(view);

    view->setModel(model);
    view->setItemDelegate(new StationListDelegate(data, *model, view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setViewMode(QListView::ListMode);
    view->setMovement(QListView::Static);
    view->setDragEnabled(false);
    view->setResizeMode(QListView::Adjust);
    view->setLayoutMode(QListView::SinglePass);
    view->setSpacing(Spacing);
    view->setIconSize(QSize(IconSize, IconSize));
    // Wrapped tiles always fit the width, so no horizontal bar is needed; LayoutWidth only
    // reserves space for the vertical one.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of tiles and header rows differ in height; scrolling by rows would jump unevenly.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionRectVisible(false);

    // The selection stays as visible as with focus when the list loses it.
    QPalette palette = view->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);

    ConfigureView();

    // The view carries the list's object name, kept in step whenever that name changes.
    QObject::connect(owner, &QObject::objectNameChanged, view,
                     [this](const QString& name) { view->setObjectName(name); });
    view->toggleHeader = [this](const QModelIndex& index) {
        // Headers toggle their own group; the code < 0 test guards against a non-header row.
        const int code = model->rows[size_t(index.row())];
        if (code < 0)
            SetCollapsed(GroupOfCode(code), !data.collapsed[size_t(GroupOfCode(code))]);
    };
    // The keyboard's current item may be unselected (Home, End move without selecting): the item
    // acted on becomes the selected one first.
    view->activateItem = [this](const QModelIndex& index) {
        const int code = model->rows[size_t(index.row())];
        if (code >= 0) {
            if (code != selected)
                q->SetSelected(code);
            Q_EMIT q->ItemDoubleClicked(code);
        }
    };
    view->spaceOnItem = [this](const QModelIndex& index) {
        const int code = model->rows[size_t(index.row())];
        if (code >= 0) {
            if (code != selected)
                q->SetSelected(code);
            Q_EMIT q->ItemSpacePressed(code);
        }
    };
    // A double-click and Enter go through the same path; double-clicks on headers are already
    // swallowed by StationListBody.
    QObject::connect(view, &QAbstractItemView::doubleClicked, owner,
                     [this](const QModelIndex& index) { view->activateItem(index); });
    // Only selections made in the view reach TakeViewSelection; selections the list makes itself
    // are filtered by syncingSelection.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, owner,
                     [this] { TakeViewSelection(); });
}

void TsListView::Impl::ConfigureView() {
    if (data.plain) {
        view->setFlow(QListView::TopToBottom);
        view->setWrapping(false);
        view->setUniformItemSizes(true);
    } else {
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        // Grouped tiles mix header and tile sizes, so uniform sizes are allowed only when no
        // headers can appear.
        view->setUniformItemSizes(!data.Grouped());
    }
}

// Computes the rows from scratch and refreshes groupItemCount on the way, even when not grouped.
// Ungrouped rows are simply 0..n-1.
std::vector<int> TsListView::Impl::BuildRows() {
    const size_t itemCount = data.items.size();
    const size_t groupCount = data.groups.size();
    std::vector<int> rows;
    if (!data.Grouped()) {
        rows.resize(itemCount);
        std::iota(rows.begin(), rows.end(), 0);
    }

    // A stable counting sort of the items by group; items of no known group form the tail.
    const auto bucket = [&](const TListItem& item) {
        return data.ValidGroup(item.GroupID) ? size_t(item.GroupID) : groupCount;
    };
    // start has one slot per group, one for the tail of unknown groups, and one extra. After the
    // partial sum, start[g] is where group g begins in byGroup. For example, with 2 groups and
    // items in groups [1,0,7,1], the counts [0,1,2,1] become [0,1,3,4], and groupItemCount becomes
    // [1,2].
    std::vector<int> start(groupCount + 2, 0);
    for (const TListItem& item : data.items)
        ++start[bucket(item) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    for (size_t g = 0; g < groupCount; ++g)
        data.groupItemCount[g] = start[g + 1] - start[g];
    if (!data.Grouped())
        return rows;

    std::vector<int> byGroup(itemCount);
    std::vector<int> next(start.begin(), start.end() - 1);
    // Continuing the example, next starts at [0,1,3] and byGroup becomes [1,0,3,2]. With headers
    // shown and nothing collapsed, the rows are [-1,1,-2,0,3,2].
    for (size_t i = 0; i < itemCount; ++i)
        byGroup[size_t(next[bucket(data.items[i])]++)] = int(i);

    rows.reserve(itemCount + groupCount);
    for (size_t g = 0; g < groupCount; ++g) {
        // An empty group gets no header row.
        if (start[g + 1] == start[g])
            continue;
        if (data.headersShown)
            rows.push_back(HeaderCode(int(g)));
        if (!data.collapsed[g])
            rows.insert(rows.end(), byGroup.begin() + start[g], byGroup.begin() + start[g + 1]);
    }
    // Without headers the groups are all there is: items of no known group are not shown.
    if (data.headersShown)
        rows.insert(rows.end(), byGroup.begin() + start[groupCount], byGroup.end());
    return rows;
}

void TsListView::Impl::Rebuild() {
    syncingSelection = true;
    // The uniform-size setting is reapplied here because the group view or header setting may have
    // changed since ConfigureView.
    view->setUniformItemSizes(data.plain || !data.Grouped());
    model->beginResetModel();
    // The reset clears the view's selection; with syncingSelection set, that does not reset
    // `selected`, and ShowSelection restores it.
    model->rows = BuildRows();
    stale = false;
    model->endResetModel();
    syncingSelection = false;
    ShowSelection(false);
}

// Headers stand in group order, each followed by its items unless collapsed, so a header's row
// follows from the counts of the groups before it. Without headers it is the group's first row.
int TsListView::Impl::HeaderRow(int group) const {
    int row = 0;
    for (int g = 0; g < group; ++g) {
        const int count = data.groupItemCount[size_t(g)];
        // Only non-empty groups take rows. In the BuildRows example, HeaderRow(1) is 1 + 1 = 2, or
        // 1 if group 0 is collapsed. HeaderRow(groupCount) gives the first row of the tail.
        if (count > 0)
            row += data.HeaderLines() + (data.collapsed[size_t(g)] ? 0 : count);
    }
    return row;
}

// Expects rows that are current. Returns -1 for an item whose group is collapsed, or which is in
// the hidden tail.
int TsListView::Impl::ItemRow(int index) const {
    const std::vector<int>& rows = model->rows;
    if (!data.Grouped())
        return index < int(rows.size()) ? index : -1;
    const int group = data.items[size_t(index)].GroupID;
    int first = 0;
    int count = 0;
    if (data.ValidGroup(group)) {
        if (data.collapsed[size_t(group)])
            return -1;
        first = HeaderRow(group) + data.HeaderLines();
        count = data.groupItemCount[size_t(group)];
    } else if (!data.headersShown) {
        return -1;
    } else {
        first = HeaderRow(int(data.groups.size()));
        count = int(rows.size()) - first;
    }
    // Within its block the items stand in list order.
    const auto begin = rows.begin() + first;
    const auto end = begin + count;
    // Items within a block are in ascending index order, so a binary search finds the row. In the
    // BuildRows example, item 3 searches rows 3..4 ([0,3]) and is found at row 4.
    const auto found = std::lower_bound(begin, end, index);
    return found != end && *found == index ? int(found - rows.begin()) : -1;
}

void TsListView::Impl::InsertRows(int at, const std::vector<int>& codes) {
    if (codes.empty())
        return;
    model->beginInsertRows({}, at, at + int(codes.size()) - 1);
    model->rows.insert(model->rows.begin() + at, codes.begin(), codes.end());
    model->endInsertRows();
}

// The item at `index` is new, the last one, and already counted in its group.
void TsListView::Impl::InsertItemRow(int index) {
    const int group = data.items[size_t(index)].GroupID;
    if (!data.Grouped() || !data.ValidGroup(group)) {
        // The tail is the last block, so an item of no known group, or any item in an ungrouped
        // list, goes at the end. Without headers the tail is not shown.
        if (!data.Grouped() || data.headersShown)
            InsertRows(int(model->rows.size()), {index});
        return;
    }
    const bool collapsed = data.collapsed[size_t(group)] != 0;
    const int count = data.groupItemCount[size_t(group)];
    const int header = HeaderRow(group);
    // A count of 1 means the group was empty before: its header, and the item unless the group is
    // collapsed, are inserted at the header's place.
    if (count == 1) {
        std::vector<int> codes;
        if (data.headersShown)
            codes.push_back(HeaderCode(group));
        if (!collapsed)
            codes.push_back(index);
        InsertRows(header, codes);
    } else if (!collapsed) {
        // count already includes the new item, so it goes after the group's last row. For example,
        // header at 2, one header line and count 3 gives row 5.
        InsertRows(header + data.HeaderLines() + count - 1, {index});
    }
}

void TsListView::Impl::RemoveItem(int index) {
    std::vector<int>& rows = model->rows;
    const int group = data.items[size_t(index)].GroupID;
    int first = -1;
    int last = -1;
    // Within a batch no rows are removed; the item is only erased and the final rebuild catches
    // up.
    if (updateDepth > 0)
        stale = true;
    if (RowsCurrent()) {
        const int row = ItemRow(index);
        // Removing the last item of a shown group also removes its header. If the group is
        // collapsed, only the header row goes.
        if (data.Grouped() && data.headersShown && data.ValidGroup(group) &&
            data.groupItemCount[size_t(group)] == 1) {
            first = HeaderRow(group);
            last = row >= 0 ? row : first;
        } else if (row >= 0) {
            first = last = row;
        }
    }
    const auto commit = [&] {
        data.items.erase(data.items.begin() + index);
        if (data.ValidGroup(group))
            --data.groupItemCount[size_t(group)];
        if (first >= 0)
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
        // Item codes after the removed one move down by one to follow the erased item; header
        // codes are negative and unaffected. When stale, the rebuild recomputes them instead.
        if (!stale) {
            for (int& code : rows) {
                if (code > index)
                    --code;
            }
        }
    };
    if (first < 0) {
        commit();
        return;
    }
    // The view may move its selection while rows go; syncingSelection keeps that from reaching
    // `selected`.
    syncingSelection = true;
    model->beginRemoveRows({}, first, last);
    commit();
    model->endRemoveRows();
    syncingSelection = false;
}

void TsListView::Impl::SetCollapsed(int group, bool collapse) {
    if (!data.ValidGroup(group) || (data.collapsed[size_t(group)] != 0) == collapse)
        return;
    const int count = data.groupItemCount[size_t(group)];
    // When the view is ungrouped, the group is empty, or a batch has stale rows, only the flag
    // changes and the next rebuild applies it.
    if (!data.Grouped() || count == 0 || !RowsCurrent()) {
        data.collapsed[size_t(group)] = collapse;
        return;
    }
    const int header = HeaderRow(group);
    const int first = header + data.HeaderLines();
    std::vector<int>& rows = model->rows;
    syncingSelection = true;
    if (collapse) {
        model->beginRemoveRows({}, first, first + count - 1);
        data.collapsed[size_t(group)] = 1;
        rows.erase(rows.begin() + first, rows.begin() + first + count);
        model->endRemoveRows();
    } else {
        std::vector<int> codes;
        codes.reserve(size_t(count));
        // Expanding gathers the group's items in list order, the same order BuildRows and ItemRow
        // rely on.
        for (size_t i = 0; i < data.items.size(); ++i) {
            if (data.items[i].GroupID == group)
                codes.push_back(int(i));
        }
        model->beginInsertRows({}, first, first + count - 1);
        data.collapsed[size_t(group)] = 0;
        rows.insert(rows.begin() + first, codes.begin(), codes.end());
        model->endInsertRows();
    }
    syncingSelection = false;
    if (data.headersShown) {
        const QModelIndex headerIndex = model->index(header);
        // The header's arrow repaints from CollapsedRole; without headers there is no header row
        // to update.
        Q_EMIT model->dataChanged(headerIndex, headerIndex, {CollapsedRole});
    }
    // An item that becomes visible again is selected in the view once more; an item that is hidden
    // stays in `selected`.
    ShowSelection(false);
}

// The selected item is kept by the control; the view shows it when its row is shown.
void TsListView::Impl::ShowSelection(bool scroll) {
    // Skipped while rows are stale; the rebuild at the end of the batch calls this again.
    if (!RowsCurrent())
        return;
    syncingSelection = true;
    const int row = selected >= 0 ? ItemRow(selected) : -1;
    if (row >= 0) {
        const QModelIndex index = model->index(row);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // Before the first showing there is no layout to scroll in.
        if (scroll && view->isVisible())
            view->scrollTo(index);
    } else {
        // A hidden selected item clears only the view's selection, not `selected`.
        view->selectionModel()->clearSelection();
    }
    syncingSelection = false;
}

void TsListView::Impl::TakeViewSelection() {
    if (syncingSelection)
        return;
    const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    int index = -1;
    if (!chosen.isEmpty()) {
        const int row = chosen.front().row();
        // Rows past the end, or header rows, leave the list's selection as it was; an empty view
        // selection means -1.
        if (row >= int(model->rows.size()))
            return;
        const int code = model->rows[size_t(row)];
        if (code < 0)
            return;
        index = code;
    }
    // The signal fires only when the reported index actually changes.
    if (index == selected)
        return;
    selected = index;
    Q_EMIT q->SelectionChanged(index);
}

void TsListView::Impl::SelectionGone() {
    selected = -1;
    Q_EMIT q->SelectionChanged(-1);
}

// ---------------------------------------------------------------------------------------------

TsListView::TsListView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>(this)) {}

// The view and its model read the data kept in d_: they go first.
TsListView::~TsListView() {
    // Deleting the view also takes its child model and delegate before d_ and its data are
    // destroyed.
    delete d_->view;
}

int TsListView::ItemCount() const {
    return int(d_->data.items.size());
}

const TListItem& TsListView::Item(int index) const {
    // at() throws std::out_of_range for a bad index.
    return d_->data.items.at(size_t(index));
}

void TsListView::AddItem(TListItem item) {
    d_->ItemsChanged();
    ListData& data = d_->data;
    const int index = int(data.items.size());
    const int group = item.GroupID;
    data.items.push_back(std::move(item));
    if (data.ValidGroup(group))
        ++data.groupItemCount[size_t(group)];
    // Within a batch only the data and counts change; the row goes in at the rebuild.
    if (d_->updateDepth > 0) {
        d_->stale = true;
        return;
    }
    d_->InsertItemRow(index);
}

void TsListView::DeleteItem(int index) {
    if (index < 0 || index >= ItemCount())
        throw std::out_of_range("TsListView::DeleteItem: no item at this index");
    // The view moves its highlight to a neighbour of a removed selected row; what the user sees
    // selected and what the list reports must stay one, so the view's own moves are ignored here
    // and the list's selection is shown afterwards.
    const int before = d_->selected;
    d_->ItemsChanged();
    d_->syncingSelection = true;
    d_->RemoveItem(index);
    d_->syncingSelection = false;
    d_->selected = before;
    if (before == index)
        d_->SelectionGone();
    else if (before > index)
        --d_->selected;
    d_->ShowSelection(false);
}

int TsListView::DeleteItemsIf(const std::function<bool(const TListItem&)>& pick) {
    std::vector<TListItem>& items = d_->data.items;
    const int oldSelected = d_->selected;
    int newSelected = -1;
    size_t kept = 0;
    // One pass compacts the kept items in order and notes where the selected item lands. For
    // example, with items 0..4 and item 3 selected, removing item 1 makes it item 2.
    for (size_t i = 0; i < items.size(); ++i) {
        if (pick(items[i]))
            continue;
        if (int(i) == oldSelected)
            newSelected = int(kept);
        if (kept != i)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    const int removed = int(items.size() - kept);
    // When nothing matches, nothing changes, not even the revision.
    if (removed == 0)
        return 0;
    d_->ItemsChanged();
    items.resize(kept);
    // The counts are rebuilt from the kept items, because the removed items' groups are no longer
    // known after compaction.
    std::fill(d_->data.groupItemCount.begin(), d_->data.groupItemCount.end(), 0);
    for (const TListItem& item : items) {
        if (d_->data.ValidGroup(item.GroupID))
            ++d_->data.groupItemCount[size_t(item.GroupID)];
    }
    d_->selected = newSelected;
    d_->Changed();
    // A signal fires only when the selected item itself was removed, not when its index merely
    // shifted.
    if (oldSelected >= 0 && newSelected < 0)
        Q_EMIT SelectionChanged(-1);
    return removed;
}

void TsListView::ClearItems() {
    d_->ItemsChanged();
    d_->data.items.clear();
    // Groups and their collapsed states stay; only the items and their counts go.
    std::fill(d_->data.groupItemCount.begin(), d_->data.groupItemCount.end(), 0);
    const bool hadSelection = d_->selected >= 0;
    d_->selected = -1;
    d_->Changed();
    if (hadSelection)
        Q_EMIT SelectionChanged(-1);
}

void TsListView::BeginUpdate() {
    ++d_->updateDepth;
}

void TsListView::EndUpdate() {
    // An unmatched EndUpdate is ignored. Only the outermost one rebuilds, and only if something
    // made the rows stale.
    if (d_->updateDepth == 0)
        return;
    if (--d_->updateDepth == 0 && d_->stale)
        d_->Rebuild();
}

quint64 TsListView::Revision() const {
    return d_->revision;
}

int TsListView::GroupCount() const {
    return int(d_->data.groups.size());
}

const TListGroup& TsListView::Group(int position) const {
    return d_->data.groups.at(size_t(position));
}

int TsListView::AddGroup(const QString& header, int titleImage) {
    ListData& data = d_->data;
    // A group's id is its position, so ids are 0, 1, 2 in order of adding.
    const int id = int(data.groups.size());
    data.groups.push_back(TListGroup{header, id, titleImage});
    data.collapsed.push_back(0);
    const auto members = std::count_if(data.items.begin(), data.items.end(),
                                       [id](const TListItem& item) { return item.GroupID == id; });
    data.groupItemCount.push_back(int(members));
    // Items that named this group before it existed now move under its header.
    if (members > 0)
        d_->Changed();
    return id;
}

void TsListView::SetGroupHeader(int position, const QString& header) {
    ListData& data = d_->data;
    data.groups.at(size_t(position)).Header = header;
    // Only a header row currently shown needs a repaint; otherwise the new text is read when the
    // row next appears.
    if (!data.Grouped() || !data.headersShown || !d_->RowsCurrent() ||
        data.groupItemCount[size_t(position)] == 0)
        return;
    const QModelIndex index = d_->model->index(d_->HeaderRow(position));
    Q_EMIT d_->model->dataChanged(index, index, {Qt::DisplayRole, Qt::AccessibleTextRole});
}

bool TsListView::GroupCollapsed(int position) const {
    return d_->data.collapsed.at(size_t(position)) != 0;
}

void TsListView::SetGroupCollapsed(int position, bool collapsed) {
    d_->SetCollapsed(position, collapsed);
}

bool TsListView::GroupView() const {
    return d_->data.groupView;
}

void TsListView::SetGroupView(bool on) {
    if (d_->data.groupView == on)
        return;
    // The flow and the rows both depend on whether the list is grouped.
    d_->data.groupView = on;
    d_->ConfigureView();
    d_->Changed();
}

void TsListView::SetCommandDimmed(const QString& caption, bool dimmed) {
    QStringList& captions = d_->data.dimmedCommands;
    if (captions.contains(caption) == dimmed)
        return;
    if (dimmed)
        captions << caption;
    else
        captions.removeAll(caption);
    // DimmedRole is read when painting, so a repaint is enough.
    d_->view->viewport()->update();
}

bool TsListView::CommandDimmed(const QString& caption) const {
    return d_->data.dimmedCommands.contains(caption);
}

bool TsListView::GroupHeadersShown() const {
    return d_->data.headersShown;
}

void TsListView::SetGroupHeadersShown(bool on) {
    if (d_->data.headersShown == on)
        return;
    d_->data.headersShown = on;
    d_->Changed();
}

int TsListView::Selected() const {
    return d_->selected;
}

void TsListView::SetSelected(int index) {
    // An index outside the items is taken as -1. The view scrolls to the selected item if its row
    // is shown.
    const int value = index >= 0 && index < ItemCount() ? index : -1;
    const bool changed = value != d_->selected;
    d_->selected = value;
    d_->ShowSelection(true);
    if (changed)
        Q_EMIT SelectionChanged(value);
}

void TsListView::SetLargeImages(const std::vector<QIcon>* images) {
    // The plain style has no icons, so image tables set afterwards are ignored.
    if (d_->data.plain)
        return;
    d_->data.largeImages = images;
    d_->view->viewport()->update();
}

void TsListView::SetGroupImages(const std::vector<QIcon>* images) {
    if (d_->data.plain)
        return;
    d_->data.groupImages = images;
    d_->view->viewport()->update();
}

// There is no way back: once plain, the list stays plain, and its image tables are dropped.
void TsListView::SetPlainListStyle() {
    if (d_->data.plain)
        return;
    d_->data.plain = true;
    d_->data.largeImages = nullptr;
    d_->data.groupImages = nullptr;
    d_->ConfigureView();
    d_->Changed();
}

bool TsListView::PlainListStyle() const {
    return d_->data.plain;
}
