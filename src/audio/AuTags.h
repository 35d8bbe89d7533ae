// The tag objects a tagged input carries: the texts announced for what is playing.
//
// Threads: an input fills its tags on the thread that opens it while the UI thread reads them,
// so every property is guarded by the object's own lock (a leaf lock: nothing is called under it).
#pragma once

#include <mutex>
#include <string>

class TAuTags {
public:
    std::u16string Artist() const { return Get(FArtist); }
    std::u16string Title() const { return Get(FTitle); }
    std::u16string Album() const { return Get(FAlbum); }
    std::u16string Genre() const { return Get(FGenre); }
    std::u16string Comment() const { return Get(FComment); }
    // The name the stream's server gives the station (icy-name); empty when none.
    std::u16string Station() const { return Get(FStation); }
    // 8-bit texts in the system code page, which is UTF-8 on this platform.
    std::string Year() const { return Get(FYear); }
    std::string Track() const { return Get(FTrack); }

    void SetArtist(std::u16string Value) { Set(FArtist, std::move(Value)); }
    void SetTitle(std::u16string Value) { Set(FTitle, std::move(Value)); }
    void SetAlbum(std::u16string Value) { Set(FAlbum, std::move(Value)); }
    void SetGenre(std::u16string Value) { Set(FGenre, std::move(Value)); }
    void SetComment(std::u16string Value) { Set(FComment, std::move(Value)); }
    void SetStation(std::u16string Value) { Set(FStation, std::move(Value)); }
    void SetYear(std::string Value) { Set(FYear, std::move(Value)); }
    void SetTrack(std::string Value) { Set(FTrack, std::move(Value)); }

    // Every property reads empty again.
    void Clear();

private:
    template <typename S>
    S Get(const S& Field) const {
        const std::lock_guard Lock(FCS);
        return Field;
    }
    template <typename S>
    void Set(S& Field, S Value) {
        const std::lock_guard Lock(FCS);
        Field = std::move(Value);
    }

    mutable std::mutex FCS;
    std::u16string FArtist, FTitle, FAlbum, FGenre, FComment, FStation;
    std::string FYear, FTrack;
};

// One class per tag kind, as the tagged input declares them; only the ID3v2 object is filled here.
class TId3v1Tags : public TAuTags {};
class TId3v2Tags : public TAuTags {};
class TAPEv2Tags : public TAuTags {};
class TCommonTags : public TAuTags {};
