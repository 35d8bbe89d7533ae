// The volume a listener hears, through a real PulseAudio server: the control plays to
// autoaudiosink (pulsesink) as the program does on a desktop, and after every start (another
// station, a reconnect) the server's stream volume and the level recorded from the null sink are
// those of settings.volume.
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/Icecast.h"
#include "support/PulseServer.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ffmpeg's sine source has an amplitude of 1/8 of full scale, 3 dB less once spread over the
// two channels of the mounts (measured: 2896).
constexpr double kSourcePeak = 32768.0 / 8 / 1.41421356;

std::string Describe(const std::vector<PulseServer::SinkInput>& inputs) {
    std::ostringstream text;
    for (const auto& input : inputs) {
        text << "#" << input.index << " " << input.applicationName.toStdString() << " \""
             << input.mediaName.toStdString() << "\"" << (input.corked ? " corked" : "")
             << " volume";
        for (const int percent : input.volumePercent) {
            text << " " << percent << "%";
        }
        text << "\n";
    }
    return text.str();
}

// The peak of what the sink played, past the first tenth of a second.
double Peak(const std::vector<qint16>& samples) {
    int peak = 0;
    for (std::size_t i = samples.size() / 10; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    return peak;
}

class WmpPulseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        // The program's own sink on a desktop, not the tests' usual fakesink.
        qunsetenv("VOLNAR_GST_AUDIOSINK");
        pulse_ = std::make_unique<PulseServer>();
        IcecastMount mp3;
        IcecastMount aac{QStringLiteral("/a.aac"), IcecastCodec::Aac, 96, 2, 44100};
        IcecastMount vorbis{QStringLiteral("/v.ogg"), IcecastCodec::Vorbis, 96, 2, 44100};
        icecast_ = std::make_unique<Icecast>(std::vector<IcecastMount>{mp3, aac, vorbis});
    }
    static void TearDownTestSuite() {
        icecast_.reset();
        pulse_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(pulse_->IsRunning()) << pulse_->Error().toStdString();
        ASSERT_TRUE(icecast_->IsRunning()) << icecast_->Error().toStdString();
    }

    // Waits for the one playing stream of this process and checks its volume against percent,
    // then what the sink plays against the linear amplitude percent stands for.
    static void ExpectVolume(int percent) {
        std::vector<PulseServer::SinkInput> inputs;
        const bool one = WaitUntil(
            [&] {
                inputs = pulse_->SinkInputs();
                return inputs.size() == 1 && !inputs.front().corked &&
                       !inputs.front().volumePercent.empty();
            },
            10000);
        ASSERT_TRUE(one) << "sink inputs:\n" << Describe(inputs);
        for (const int channel : inputs.front().volumePercent) {
            EXPECT_NEAR(channel, percent, 1) << Describe(inputs);
        }
        // The server's percent scale is cubic, as the control's is.
        const double linear = std::pow(percent / 100.0, 3);
        // The stream is measured once it sounds: how soon that is, is not this test's matter.
        double peak = 0;
        for (int attempt = 0; attempt < 20 && peak == 0; ++attempt) {
            peak = Peak(pulse_->Record(300));
        }
        peak = Peak(pulse_->Record(600));
        EXPECT_NEAR(peak, kSourcePeak * linear, kSourcePeak * linear * 0.25 + 8)
            << "heard peak " << peak << " for volume " << percent;
    }

    static std::unique_ptr<PulseServer> pulse_;
    static std::unique_ptr<Icecast> icecast_;
};

std::unique_ptr<PulseServer> WmpPulseTest::pulse_;
std::unique_ptr<Icecast> WmpPulseTest::icecast_;

TEST_F(WmpPulseTest, EveryStartPlaysAtTheSetVolume) {
    WindowsMediaPlayer player;
    const QString urls[] = {icecast_->Url(QStringLiteral("/m.mp3")),
                            icecast_->Url(QStringLiteral("/a.aac")),
                            icecast_->Url(QStringLiteral("/v.ogg"))};
    int volume = 50;
    player.settings.setVolume(volume);
    for (int change = 0; change < 10; ++change) {
        SCOPED_TRACE("start " + std::to_string(change));
        if (change == 4) {
            volume = 30;  // set while nothing plays, between two stations
            player.controls.stop();
            player.settings.setVolume(volume);
        }
        if (change == 7) {
            // A reconnect of the same station.
            player.controls.stop();
            player.controls.play();
        } else {
            player.setURL(urls[change % 3]);
        }
        ASSERT_TRUE(WaitUntil([&] { return player.playState() == 3; }))
            << player.errorDescription().toStdString();
        ExpectVolume(volume);
    }
    // And a change while a station plays reaches the stream at once.
    volume = 70;
    player.settings.setVolume(volume);
    ExpectVolume(volume);
}

}  // namespace
