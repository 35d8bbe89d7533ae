// Finding stations by part of their name. A caption matches when it holds the searched text as
// one contiguous piece, both taken by full Unicode case folding, so "рок" finds "Рок" and "РОК"
// and "strasse" finds "Straße". No trimming, no word splitting, no wildcards.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "catalogue/StationListView.h"

// The text by full Unicode case folding.
QString FoldCase(const QString& text);

// Tests captions against one searched text, folded once. Folds each caption into a buffer it
// keeps, so that a search over a long list allocates nothing per item.
class TCaptionMatcher {
public:
    explicit TCaptionMatcher(const QString& text);
    bool Matches(const QString& caption);

private:
    QString needle_;
    std::u16string buffer_;
};

// The captions of one list folded into one buffer, each followed by U+0000, and folded again
// only when the list has changed (TsListView::Revision): a keystroke's search is then one sweep
// over contiguous memory instead of a fold of every caption. UI thread only.
class TSearchIndex {
public:
    // The first item of the list (command items too) whose caption matches text; -1 when none
    // does.
    int FindFirst(const TsListView& list, const QString& text);
    // Every item whose caption matches text, in list order.
    std::vector<int> FindAll(const TsListView& list, const QString& text);

private:
    void Refresh(const TsListView& list);
    // The item whose caption holds position of folded_.
    int ItemAt(qsizetype position) const;

    const TsListView* list_ = nullptr;
    quint64 revision_ = 0;
    std::u16string folded_;
    std::vector<qsizetype> starts_;  // where each item's caption begins in folded_
};

// The first item of the list (command items too) whose caption matches text; -1 when none does.
int FindFirstMatch(const TsListView& list, const QString& text);

// The stations of the list whose captions match text, in list order, each with its caption, its
// first address as the only sub-item and its picture; command items never. The index, when
// given, is used and kept.
std::vector<TListItem> FindStations(const TsListView& list, const QString& text,
                                    TSearchIndex* index = nullptr);
