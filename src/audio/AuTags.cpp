/*
 * Empties all eight tag texts while holding the object's lock once.
 */
#include "audio/AuTags.h"

void TAuTags::Clear() {
    const std::lock_guard Lock(FCS);
    FArtist.clear();
    FTitle.clear();
    FAlbum.clear();
    FGenre.clear();
    FComment.clear();
    FStation.clear();
    FYear.clear();
    FTrack.clear();
}
