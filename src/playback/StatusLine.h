// The status line of the main window and what it shows of the playing stream: the routine that
// reports a stream as playing, and the handlers of the media player control's events (TForm1
// members, defined in StatusLine.cpp). UI thread only.
#pragma once

// Writes the playing station's name and bit rate into the status line and the stream's announced
// title into its hint; sets the application title, the play/pause button's hint, the info popup
// and CurrentStreamUrl.
void UpdateNowPlaying();
