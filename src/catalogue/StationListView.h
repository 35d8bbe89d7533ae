// The station list control: items with sub-items in collapsible groups, shown as large icons.
//
// Holds the data the rest of the program reads and edits (items, groups, group view) and shows
// it. Items are addressed by their position in list order; groups by their position, which is
// also their id. Group headers span the list's width; a group without items is not shown.
// With the group view off the items appear in list order without headers.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// One item: caption, sub-items (0 = first stream address, 1 = optional second address),
// group id and image index. An item without sub-items is a command item.
struct TListItem {
    QString Caption;
    QStringList SubItems;
    int GroupID = -1;
    int ImageIndex = 0;

    bool IsStation() const { return !SubItems.isEmpty(); }
};

struct TListGroup {
    QString Header;
    int GroupID = 0;      // equals the group's position
    int TitleImage = -1;  // index into the group image list, -1 = none
};

class TsListView : public QWidget {
    Q_OBJECT
public:
    explicit TsListView(QWidget* parent = nullptr);
    ~TsListView() override;

    // Items.
    int ItemCount() const;
    const TListItem& Item(int index) const;
    void AddItem(TListItem item);
    void DeleteItem(int index);
    // Deletes every item the predicate picks, in one pass; returns how many went.
    int DeleteItemsIf(const std::function<bool(const TListItem&)>& pick);
    void ClearItems();
    // Changes, to a value no list had before in this run, whenever an item is added or removed
    // (items are not changed in place): a copy of what the items say stays valid while it holds.
    quint64 Revision() const;
    // Brackets a batch of changes: the view is refreshed once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Groups (never removed once added).
    int GroupCount() const;
    const TListGroup& Group(int position) const;
    int AddGroup(const QString& header, int titleImage);  // returns the new group's id
    void SetGroupHeader(int position, const QString& header);
    // A collapsed group shows its header only; the user toggles it by clicking the header.
    bool GroupCollapsed(int position) const;
    void SetGroupCollapsed(int position, bool collapsed);

    bool GroupView() const;
    void SetGroupView(bool on);
    // The group view without header lines: the groups' items in group order and nothing else
    // (items of no known group are then not shown). Headers are shown by default.
    bool GroupHeadersShown() const;
    void SetGroupHeadersShown(bool on);

    // Command items with this caption (now and after any refill) are drawn greyed; they still
    // take clicks, so that their handler can say why they do nothing.
    void SetCommandDimmed(const QString& caption, bool dimmed);
    bool CommandDimmed(const QString& caption) const;

    // Selection (single): -1 when nothing is selected.
    int Selected() const;
    void SetSelected(int index);

    // Pictures: the 32 x 32 station icons and the 16 x 16 group header icons.
    void SetLargeImages(const std::vector<QIcon>* images);
    void SetGroupImages(const std::vector<QIcon>* images);
    // The plain list style: neither icons nor group headers.
    void SetPlainListStyle();
    bool PlainListStyle() const;

Q_SIGNALS:
    void ItemDoubleClicked(int index);
    // Space on an item (on a group header it folds the group).
    void ItemSpacePressed(int index);
    void SelectionChanged(int index);

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

// Keeps a batch of changes open for its lifetime: BeginUpdate on construction, EndUpdate when it
// goes, also when an exception leaves the batch.
class TListUpdateGuard {
public:
    explicit TListUpdateGuard(TsListView& list) : list_(list) { list_.BeginUpdate(); }
    ~TListUpdateGuard() { list_.EndUpdate(); }
    TListUpdateGuard(const TListUpdateGuard&) = delete;
    TListUpdateGuard& operator=(const TListUpdateGuard&) = delete;

private:
    TsListView& list_;
};
