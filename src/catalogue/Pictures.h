// The program's pictures, each made once at its first use (UI thread only): the lists' from the
// resources, the windows' from pixels compiled in.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

// The 40 station pictures of 32 x 32 (index 0: the generic station picture; 14 globe,
// 18 information sign, 33 waste bin with a return arrow, 37 page with a download arrow,
// 38 green plus, 39 gear; the rest genre pictures).
const std::vector<QIcon>& StationImages();

// The 23 group header pictures of 16 x 16 (0 gear, then the country flags at their indexes).
const std::vector<QIcon>& GroupImages();

// A named picture of the windows: "play", "pause", "idle", "wait", "star", "starblack",
// "addtofav", "delfromfav", "mute", "unmute", "search", "compact", "random", "close", "app",
// and the compact view's volume levels "volume100", "volume70", "volume35", "volume0".
// A name without a picture gives a null pixmap.
QPixmap UiPicture(const QString& name);
