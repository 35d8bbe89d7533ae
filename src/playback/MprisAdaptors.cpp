/*
 * Answers the D-Bus calls of the two MPRIS interfaces by handing each one to the TMediaControls
 * the adaptor belongs to, and builds the fixed root properties afresh on each read. Reads return
 * the controls' last announced status, metadata and volume rather than asking the player, so a
 * client sees at most what was last refreshed.
 */
#include "playback/MprisAdaptors.h"

#include "playback/MediaControls.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

// The controls object becomes the adaptor's parent, which ties the adaptor's lifetime to that
// object and lets QtDBus export it when the object is registered.
TMprisRootAdaptor::TMprisRootAdaptor(TMediaControls& controls)
    : QDBusAbstractAdaptor(&controls), controls_(controls) {}

QString TMprisRootAdaptor::Identity() const {
    return ProductName;
}

QString TMprisRootAdaptor::DesktopEntry() const {
    return u"volnar"_s;
}

// Kept in step with OpenUri, which refuses any address whose scheme is not one of these three.
QStringList TMprisRootAdaptor::SupportedUriSchemes() const {
    return {u"http"_s, u"https"_s, u"mms"_s};
}

// Advertised stream formats and playlist types (M3U, HLS, PLS, XSPF); a client may use this list
// to decide what to hand OpenUri.
QStringList TMprisRootAdaptor::SupportedMimeTypes() const {
    return {u"audio/mpeg"_s,
            u"audio/aac"_s,
            u"audio/aacp"_s,
            u"audio/ogg"_s,
            u"application/ogg"_s,
            u"audio/opus"_s,
            u"audio/flac"_s,
            u"audio/x-ms-wma"_s,
            u"video/x-ms-asf"_s,
            u"audio/x-mpegurl"_s,
            u"application/vnd.apple.mpegurl"_s,
            u"audio/x-scpls"_s,
            u"application/xspf+xml"_s};
}

void TMprisRootAdaptor::Raise() {
    controls_.Raise();
}

void TMprisRootAdaptor::Quit() {
    controls_.Quit();
}

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMediaControls& controls)
    : QDBusAbstractAdaptor(&controls), controls_(controls) {}

QString TMprisPlayerAdaptor::PlaybackStatus() const {
    return controls_.PlaybackStatus();
}

QVariantMap TMprisPlayerAdaptor::Metadata() const {
    return controls_.Metadata();
}

double TMprisPlayerAdaptor::Volume() const {
    return controls_.Volume();
}

void TMprisPlayerAdaptor::SetVolume(double volume) {
    controls_.SetVolume(volume);
}

void TMprisPlayerAdaptor::Next() {
    controls_.Next();
}

void TMprisPlayerAdaptor::Previous() {
    controls_.Previous();
}

void TMprisPlayerAdaptor::Pause() {
    controls_.Pause();
}

void TMprisPlayerAdaptor::PlayPause() {
    controls_.PlayPause();
}

void TMprisPlayerAdaptor::Stop() {
    controls_.Stop();
}

void TMprisPlayerAdaptor::Play() {
    controls_.Play();
}

void TMprisPlayerAdaptor::OpenUri(const QString& uri) {
    controls_.OpenUri(uri);
}
