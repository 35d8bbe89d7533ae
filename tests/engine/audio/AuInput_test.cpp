// The input base classes over a synthetic file input whose source is a byte pattern in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "audio/AuException.h"
#include "audio/AuFileIn.h"

namespace {

// A source of TotalBytes bytes (byte i has value i mod 251) handed out in pieces of at most
// PieceBytes. ReportedSize is what the open announces as Size (-1: a live stream).
class TPatternIn : public TAuFileIn {
public:
    // TotalBytes is how much ReadSource can serve and ReportedSize is what OpenSource stores as
    // Size; the end cases set them apart to see which one stops reading.
    std::int64_t TotalBytes = 1000;
    std::int64_t ReportedSize = 1000;
    std::uint32_t PieceBytes = 64;
    bool OpenFails = false;
    bool OpenValid = true;
    // Opens and Closes count only real changes: an open while already open, or a close while
    // closed, leaves them as they are.
    int Opens = 0;
    int Closes = 0;
    std::int64_t Served = 0;  // bytes ReadSource has produced since the open

protected:
    // While FOpened is positive the call returns early. A failing open is counted first, then
    // throws before the format or FOpened is set.
    void OpenSource() override {
        const std::lock_guard Lock(OpenCS);
        if (FOpened > 0) {
            return;
        }
        ++Opens;
        if (OpenFails) {
            throw EAuException("cannot open");
        }
        FValid = OpenValid;
        FChan = 2;
        FBPS = 16;
        FSR = 8000;
        FSize = ReportedSize;
        // Served restarts at each open, so the pattern read after any open begins at byte 0.
        Served = 0;
        FOpened += 1;
    }
    void CloseSource() override {
        const std::lock_guard Lock(OpenCS);
        if (FOpened > 0) {
            ++Closes;
        }
        FOpened = 0;
    }
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override {
        const std::int64_t Left = TotalBytes - Served;
        // A piece is the smallest of the request, PieceBytes and what is left: 64-byte pieces over
        // 1000 bytes give the sixteenth read 1000 - 15 * 64 = 40.
        Bytes = static_cast<std::uint32_t>(std::min<std::int64_t>({Bytes, PieceBytes, Left}));
        if (Bytes == 0) {
            // An exhausted source answers zero bytes and a null buffer.
            Buffer = nullptr;
            return;
        }
        Piece.resize(Bytes);
        for (std::uint32_t I = 0; I < Bytes; ++I) {
            Piece[I] = static_cast<std::uint8_t>((Served + I) % 251);
        }
        Served += Bytes;
        // The buffer points into Piece, which the next read resizes and overwrites.
        Buffer = Piece.data();
    }
    bool SeekSource(std::int64_t) override { return false; }

private:
    std::vector<std::uint8_t> Piece;
};

// Builds the bytes expected from offset From onward by the same rule as ReadSource, so a
// comparison checks both content and position.
std::vector<std::uint8_t> Pattern(std::size_t From, std::size_t Count) {
    std::vector<std::uint8_t> Result(Count);
    for (std::size_t I = 0; I < Count; ++I) {
        Result[I] = static_cast<std::uint8_t>((From + I) % 251);
    }
    return Result;
}

TEST(AuInput, FillBufferCopiesAcrossPiecesAndReportsTheEnd) {
    TPatternIn In;
    In.SetFileName("pattern");
    In.Init();
    std::vector<std::uint8_t> Buffer(300);
    // Eof starts true so that the check below proves FillBuffer writes false.
    bool Eof = true;
    // 300 bytes span four full 64-byte pieces and 44 bytes of the fifth; the next call must still
    // continue at byte 300.
    EXPECT_EQ(In.FillBuffer(Buffer.data(), 300, Eof), 300u);
    EXPECT_FALSE(Eof);
    EXPECT_EQ(Buffer, Pattern(0, 300));
    EXPECT_EQ(In.Position(), 300);

    // 700 bytes remain: a larger request gets them all and sees the end.
    Buffer.assign(1000, 0xEE);
    EXPECT_EQ(In.FillBuffer(Buffer.data(), 1000, Eof), 700u);
    EXPECT_TRUE(Eof);
    EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.begin() + 700, Pattern(300, 700).begin()));
    EXPECT_EQ(Buffer[700], 0xEE) << "nothing is written past the bytes copied";
    EXPECT_EQ(In.Position(), 1000);

    EXPECT_EQ(In.FillBuffer(Buffer.data(), 10, Eof), 0u);
    EXPECT_TRUE(Eof);
}

TEST(AuInput, FillBufferOfZeroBytesMakesNoCallAndReportsEof) {
    TPatternIn In;
    In.SetFileName("pattern");
    In.Init();
    // Eof starts false so that the check proves a zero-byte request sets it; Served at 0 shows the
    // source was never read.
    bool Eof = false;
    std::uint8_t Byte = 0;
    EXPECT_EQ(In.FillBuffer(&Byte, 0, Eof), 0u);
    EXPECT_TRUE(Eof);
    EXPECT_EQ(In.Served, 0);
    EXPECT_EQ(In.Position(), 0);
}

// Sources whose announced Size is below, equal to and unknown against what they can deliver.
struct TEndCase {
    // Total and Reported become TotalBytes and ReportedSize, Expected is what the reads must yield
    // in all, and Name names the instance.
    const char* Name;
    std::int64_t Total;
    std::int64_t Reported;
    std::int64_t Expected;
};

class AuInputEnd : public testing::TestWithParam<TEndCase> {};

TEST_P(AuInputEnd, StopsAtSizeOrAtTheSourcesEndAndStaysEnded) {
    const TEndCase& Case = GetParam();
    TPatternIn In;
    In.TotalBytes = Case.Total;
    In.ReportedSize = Case.Reported;
    // Pieces of 100 bytes against requests of 64 make one piece span more than one GetData call.
    In.PieceBytes = 100;
    In.SetFileName("pattern");
    In.Init();
    std::int64_t Got = 0;
    std::vector<std::uint8_t> All;
    for (int Guard = 0; Guard < 1000; ++Guard) {
        void* Buffer = nullptr;
        std::uint32_t Bytes = 64;
        In.GetData(Buffer, Bytes);
        if (Bytes == 0) {
            EXPECT_EQ(Buffer, nullptr);
            break;
        }
        ASSERT_LE(Bytes, 64u);
        const auto* Data = static_cast<const std::uint8_t*>(Buffer);
        All.insert(All.end(), Data, Data + Bytes);
        Got += Bytes;
    }
    EXPECT_EQ(Got, Case.Expected);
    EXPECT_EQ(In.Position(), Case.Expected);
    EXPECT_EQ(All, Pattern(0, static_cast<std::size_t>(Case.Expected)));
    // Once ended, it yields nothing until the next Init, and asks the source for nothing more.
    const std::int64_t Served = In.Served;
    for (int I = 0; I < 3; ++I) {
        void* Buffer = reinterpret_cast<void*>(1);
        std::uint32_t Bytes = 64;
        In.GetData(Buffer, Bytes);
        EXPECT_EQ(Bytes, 0u);
        EXPECT_EQ(Buffer, nullptr);
    }
    // An unchanged Served shows that the ended input made no further ReadSource call.
    EXPECT_EQ(In.Served, Served);
}

// With ReportedSize -1 only the source's own end, at 777 bytes, stops the reads; in the other
// cases Size does.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuInputEnd,
    testing::Values(TEndCase{"SizeCutsAReadThatPassesIt", 1000, 650, 650},
                    TEndCase{"SizeOnAPieceBoundary", 1000, 640, 640},
                    TEndCase{"SizeEqualsTheSource", 1000, 1000, 1000},
                    TEndCase{"UnknownSizeEndsWhenTheSourceDoes", 777, -1, 777}),
    [](const testing::TestParamInfo<TEndCase>& Info) { return Info.param.Name; });

TEST(AuInput, InitWhileBusyFailsAndLeavesTheInputAtItsEnd) {
    TPatternIn In;
    In.SetFileName("pattern");
    In.Init();
    EXPECT_TRUE(In.IsBusy());
    try {
        In.Init();
        FAIL() << "a second Init succeeded";
    } catch (const EAuException& E) {
        EXPECT_STREQ(E.what(), "The component is Busy");
    }
    void* Buffer = nullptr;
    std::uint32_t Bytes = 10;
    In.GetData(Buffer, Bytes);
    EXPECT_EQ(Bytes, 0u);

    // Flush clears the busy state, which Init needs in order to succeed again.
    In.Flush();
    EXPECT_FALSE(In.IsBusy());
    In.Init();
    Bytes = 10;
    In.GetData(Buffer, Bytes);
    EXPECT_EQ(Bytes, 10u) << "a new Init reads again";
}

TEST(AuInput, InitWithoutANameFails) {
    TPatternIn In;
    try {
        In.Init();
        FAIL() << "Init without a name succeeded";
    } catch (const EAuException& E) {
        EXPECT_STREQ(E.what(), "The file name is not assigned");
    }
    EXPECT_EQ(In.Opens, 0);
}

TEST(AuInput, AFailedOpenReachesInitsCallerAsEAuException) {
    TPatternIn In;
    In.OpenFails = true;
    In.SetFileName("pattern");
    EXPECT_THROW(In.Init(), EAuException);
    void* Buffer = nullptr;
    std::uint32_t Bytes = 10;
    In.GetData(Buffer, Bytes);
    EXPECT_EQ(Bytes, 0u);
    // After a failed open GetData yields nothing, and Reset alone leaves the input not busy.
    In.Reset();
    EXPECT_FALSE(In.IsBusy());
}

TEST(AuInput, AnInvalidSourceReadsInTheFallbackFormat) {
    TPatternIn In;
    In.OpenValid = false;
    In.SetFileName("pattern");
    In.Init();
    // The getters answer 1 channel, 8 bits, 8000 Hz and Size 0, rather than the 2 channels, 16
    // bits and 1000 bytes that the open stored.
    EXPECT_EQ(In.Channels(), 1u);
    EXPECT_EQ(In.BitsPerSample(), 8u);
    EXPECT_EQ(In.SampleRate(), 8000u);
    EXPECT_EQ(In.Size(), 0);
}

TEST(AuFileIn, ValidWithoutANameAnswersTheStoredValueWithoutOpening) {
    TPatternIn In;
    // Without a name Valid answers the stored value, which is false before any open, and opens
    // nothing.
    EXPECT_FALSE(In.Valid());
    EXPECT_EQ(In.Opens, 0);
}

TEST(AuFileIn, ValidOpensKeepsAGoodSourceOpenAndClosesABadOne) {
    TPatternIn Good;
    Good.SetFileName("pattern");
    EXPECT_TRUE(Good.Valid());
    EXPECT_TRUE(Good.Valid());
    // The second Valid adds no open, because the source is still open from the first.
    EXPECT_EQ(Good.Opens, 1) << "an open source is not opened again";
    EXPECT_EQ(Good.Closes, 0);

    TPatternIn Silent;
    Silent.OpenValid = false;
    Silent.SetFileName("pattern");
    EXPECT_FALSE(Silent.Valid());
    // A source that opens but is not valid is closed again right away.
    EXPECT_EQ(Silent.Closes, 1);

    TPatternIn Broken;
    Broken.OpenFails = true;
    Broken.SetFileName("pattern");
    // A throwing open makes Valid answer false instead of letting the exception out.
    EXPECT_FALSE(Broken.Valid());
}

TEST(AuFileIn, SettingTheNameClosesAndAGetterOrInitOpensAgain) {
    TPatternIn In;
    In.SetFileName("first");
    ASSERT_TRUE(In.Valid());
    In.SetFileName("second");
    // Setting a name closes the open source; the Channels call below reopens it, which brings
    // Opens to 2.
    EXPECT_EQ(In.Closes, 1);
    EXPECT_EQ(In.FileName(), "second");
    EXPECT_EQ(In.WideFileName(), u"second");
    EXPECT_EQ(In.Channels(), 2u);
    EXPECT_EQ(In.Opens, 2);

    In.SetWideFileName(u"третий");
    EXPECT_EQ(In.Closes, 2);
    EXPECT_EQ(In.FileName(), "") << "a wide name clears the narrow one";
    In.Init();
    EXPECT_EQ(In.Opens, 3);
    In.Flush();
    EXPECT_EQ(In.Closes, 3) << "Flush closes the source";
    EXPECT_FALSE(In.IsBusy());
}

TEST(AuFileIn, TotalsFollowSizeAndFormat) {
    TPatternIn In;
    // 8000 Hz, 2 channels, 16 bits: 32000 bytes a second. 2.5 s rounds half to even: 2.
    In.TotalBytes = In.ReportedSize = 80000;
    In.SetFileName("pattern");
    EXPECT_EQ(In.TotalTime(), 2u);
    // Samples are Size over the 4 bytes of a frame: 80000 / (2 * 16 / 8) = 20000.
    EXPECT_EQ(In.TotalSamples(), 20000);

    TPatternIn Live;
    Live.ReportedSize = -1;
    Live.SetFileName("pattern");
    EXPECT_EQ(Live.TotalTime(), 0u);
    EXPECT_EQ(Live.TotalSamples(), -1);
}

TEST(AuInput, CopyDataAndUnprotectedFillAccountAsDocumented) {
    TPatternIn In;
    In.SetFileName("pattern");
    In.Init();
    std::vector<std::uint8_t> Buffer(500);
    // CopyData returns at most one piece, while FillBufferUnprotected keeps reading until all 500
    // bytes are filled, running from byte 64 to position 564.
    EXPECT_EQ(In.CopyData(Buffer.data(), 500), 64u) << "one piece only";
    EXPECT_EQ(In.Position(), 64);
    bool Eof = false;
    EXPECT_EQ(In.FillBufferUnprotected(Buffer.data(), 500, Eof), 500u);
    EXPECT_FALSE(Eof);
    EXPECT_EQ(Buffer, Pattern(64, 500));
    EXPECT_EQ(In.Position(), 564);
}

}  // namespace
