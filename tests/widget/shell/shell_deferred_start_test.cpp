// What the start leaves until the main window shows: the media framework is not loaded while the
// windows are created and their start-up sequence runs, and loads from the event loop once the
// window is up, so that the first station does not wait for it. Its own test program: GStreamer,
// once loaded, stays loaded in the process.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

class DeferredStartTest : public ShellTest {};

TEST_F(DeferredStartTest, TheMediaFrameworkLoadsOnlyAfterTheMainWindowShows) {
    WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\n");
    ASSERT_FALSE(gst_is_initialized());
    CreateWindows();
    EXPECT_FALSE(gst_is_initialized()) << "loaded while the windows were created";
    windows_->Form1->show();
    ASSERT_TRUE(SpinUntil([this] { return windows_->Form1->StartupDone(); }));
    EXPECT_TRUE(SpinUntil([] { return gst_is_initialized() != FALSE; }))
        << "never loaded after the window showed";
}

}  // namespace
