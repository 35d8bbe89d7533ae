#include "catalogue/StationSearch.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

// Full case folding turns one unit into at most three.
constexpr qsizetype kFoldGrowth = 3;

// Basic Latin and the Cyrillic letters of Russian, Ukrainian and Belarusian names fold one unit
// to one by a fixed offset: most captions are folded here, without a table look-up per letter.
// False, at the first unit of any other script, for the full folding to do.
bool FoldCommonLetters(QStringView text, char16_t* out) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') {
                c += 0x20;
            }
        } else if (c >= 0x0410 && c <= 0x042F) {  // А..Я
            c += 0x20;
        } else if (c >= 0x0400 && c <= 0x040F) {  // Ѐ..Џ, Ё, Є, І, Ї, Ў among them
            c += 0x50;
        } else if (c < 0x0430 || c > 0x045F) {  // not а..я, ѐ..џ
            return false;
        }
        out[i] = c;
    }
    return true;
}

// Folds text into buffer (grown as needed); returns the folded length.
qsizetype FoldInto(QStringView text, std::u16string& buffer) {
    const qsizetype capacity = text.size() * kFoldGrowth + 1;
    if (static_cast<qsizetype>(buffer.size()) < capacity) {
        buffer.resize(static_cast<size_t>(capacity));
    }
    if (FoldCommonLetters(text, buffer.data())) {
        return text.size();
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(buffer.data(), static_cast<int32_t>(buffer.size()),
                      reinterpret_cast<const UChar*>(text.utf16()),
                      static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        // Only a malformed caption gets here; it is compared as it stands.
        std::copy(text.utf16(), text.utf16() + text.size(), buffer.begin());
        return text.size();
    }
    return length;
}

}  // namespace

QString FoldCase(const QString& text) {
    std::u16string buffer;
    const qsizetype length = FoldInto(text, buffer);
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

TCaptionMatcher::TCaptionMatcher(const QString& text) : needle_(FoldCase(text)) {}

bool TCaptionMatcher::Matches(const QString& caption) {
    const qsizetype length = FoldInto(caption, buffer_);
    return QStringView(buffer_.data(), length).contains(needle_);
}

void TSearchIndex::Refresh(const TsListView& list) {
    if (list_ == &list && revision_ == list.Revision()) {
        return;
    }
    list_ = &list;
    revision_ = list.Revision();
    const int count = list.ItemCount();
    folded_.clear();
    starts_.clear();
    starts_.reserve(static_cast<size_t>(count));
    std::u16string buffer;
    for (int i = 0; i < count; ++i) {
        starts_.push_back(static_cast<qsizetype>(folded_.size()));
        const qsizetype length = FoldInto(list.Item(i).Caption, buffer);
        folded_.append(buffer.data(), static_cast<size_t>(length));
        folded_.push_back(u'\0');
    }
}

int TSearchIndex::ItemAt(qsizetype position) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<int>(after - starts_.begin()) - 1;
}

int TSearchIndex::FindFirst(const TsListView& list, const QString& text) {
    const std::vector<int> found = FindAll(list, text);
    return found.empty() ? -1 : found.front();
}

std::vector<int> TSearchIndex::FindAll(const TsListView& list, const QString& text) {
    std::vector<int> found;
    const QString needle = FoldCase(text);
    if (needle.contains(u'\0')) {
        // The separator would match: compared caption by caption instead.
        TCaptionMatcher matcher(text);
        for (int i = 0; i < list.ItemCount(); ++i) {
            if (matcher.Matches(list.Item(i).Caption)) {
                found.push_back(i);
            }
        }
        return found;
    }
    Refresh(list);
    const QStringView all(folded_.data(), static_cast<qsizetype>(folded_.size()));
    qsizetype from = 0;
    while (from < all.size()) {
        const qsizetype at = all.indexOf(needle, from);
        if (at < 0) {
            break;
        }
        const int item = ItemAt(at);
        found.push_back(item);
        // On with the next caption: one match is enough for an item.
        from = item + 1 < static_cast<int>(starts_.size()) ? starts_[size_t(item) + 1] : all.size();
    }
    return found;
}

int FindFirstMatch(const TsListView& list, const QString& text) {
    TCaptionMatcher matcher(text);
    const int count = list.ItemCount();
    for (int i = 0; i < count; ++i) {
        if (matcher.Matches(list.Item(i).Caption)) {
            return i;
        }
    }
    return -1;
}

std::vector<TListItem> FindStations(const TsListView& list, const QString& text,
                                    TSearchIndex* index) {
    TSearchIndex once;
    std::vector<TListItem> found;
    for (const int i : (index != nullptr ? *index : once).FindAll(list, text)) {
        const TListItem& item = list.Item(i);
        if (item.IsStation()) {
            found.push_back({item.Caption, {item.SubItems.front()}, -1, item.ImageIndex});
        }
    }
    return found;
}
