// The output framework with a synthetic input and an output that only pulls data: runs, stops,
// pauses, the hand-off between Run and the worker, failures and notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/AuException.h"
#include "audio/AuOutput.h"
#include "audio/AuThread.h"
#include "audio/EventHandler.h"
#include "support/ToneInput.h"
#include "support/Wait.h"

namespace {

// Pulls one piece of the input per step; the input's end ends the run.
class TPullOutput final : public TAuOutput {
public:
    // Shutdown is called from the most derived destructor, so it runs while PrepareOutput,
    // OutputStep and ReleaseOutput are still this class's overrides; the last test relies on
    // destroying a running output leaving its input no longer busy.
    ~TPullOutput() override { Shutdown(); }

    // Prepared and Released count runs across the test; the tests compare them with the number of
    // Run calls. For example, 2000 cycles must give 2000 of each. They are atomic because the
    // worker writes them while the test thread reads them.
    std::atomic<int> Prepared{0};
    std::atomic<int> Released{0};
    // Steps counts every OutputStep call, including the aborting one; PauseResumeAndStatus reads
    // it before and after a sleep to see that a paused worker takes no steps.
    std::atomic<int> Steps{0};
    // When set, each step sleeps 300 µs, so a run on an endless input stays in its step loop long
    // enough for Pause and Resume to act on it.
    std::atomic<bool> SlowSteps{false};

protected:
    // Initialising the input here is where SetFailInit makes a run fail;
    // AFailedRunEndsByItselfWithItsMessage still sees Released at 1, so a failed prepare is still
    // followed by ReleaseOutput.
    void PrepareOutput() override {
        ++Prepared;
        Input()->Init();
    }
    // Returning false ends the run. Abort gives false without touching the input. Otherwise up to
    // 4096 bytes are asked for, the input writes back in n how many it gave, and a step that gets
    // 0 (the input's end) ends the run.
    bool OutputStep(bool Abort) override {
        ++Steps;
        if (Abort) {
            return false;
        }
        if (SlowSteps.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        void* p = nullptr;
        std::uint32_t n = 4096;
        Input()->GetData(p, n);
        return n != 0;
    }
    // Flushing here pairs with the Init in PrepareOutput; the first test checks that the input's
    // Inits and Flushes counts come out equal.
    void ReleaseOutput() override {
        ++Released;
        Input()->Flush();
    }
};

// Two channels of 16 bits give 4 bytes a frame, so ProgressAndTimeRoundHalfToEven counts a second
// at 44100 Hz as 44100 * 4 bytes.
constexpr TToneFormat kCd{2, 44100, 16};

TEST(AuOutput, ThousandsOfRunStopCyclesLoseNoRunAndLeaveTheOutputIdle) {
    // A length of -1 is endless, so only Stop(false) can end each of these runs.
    TToneInput input(kCd, -1);
    TPullOutput out;
    out.SetInput(&input);
    for (int i = 0; i < 2000; ++i) {
        // Stop(false) comes straight after Run, so many stops land before the worker has even
        // begun; each cycle must still prepare once, release once and leave the output Idle before
        // Stop returns.
        out.Run();
        out.Stop(false);
        ASSERT_EQ(out.Status(), TOutputStatus::tosIdle) << "cycle " << i;
    }
    EXPECT_EQ(out.Prepared.load(), 2000);
    EXPECT_EQ(out.Released.load(), 2000);
    EXPECT_EQ(input.Inits.load(), input.Flushes.load());
}

TEST(AuOutput, RunRightAfterARunEndedByItselfIsNeverLost) {
    // A tiny input: the run ends on its own while the next Run races the worker going to sleep.
    TToneInput input(kCd, 4);
    TPullOutput out;
    out.SetInput(&input);
    for (int i = 0; i < 2000; ++i) {
        // No pause separates the runs beyond waiting for Idle, so a Run can arrive between the
        // worker clearing its busy state and parking; the counts below prove that no such Run is
        // dropped.
        out.Run();
        ASSERT_TRUE(WaitUntil([&] { return out.Status() == TOutputStatus::tosIdle; }))
            << "cycle " << i;
    }
    EXPECT_EQ(out.Prepared.load(), 2000);
    EXPECT_EQ(out.Released.load(), 2000);
}

TEST(AuOutput, CallerErrors) {
    TToneInput input(kCd, -1);
    TPullOutput out;
    try {
        out.Run();
        FAIL() << "Run without an input";
    } catch (const EAuException& e) {
        // The two refusals differ by a final full stop, and the test pins each text exactly.
        EXPECT_STREQ(e.what(), "Input is not assigned");
    }
    try {
        out.Pause();
        FAIL() << "Pause without an input";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "Input is not assigned.");
    }
    EXPECT_EQ(out.Status(), TOutputStatus::tosIdle);

    out.SetInput(&input);
    out.Run();
    // A second Run while playing throws Busy without preparing again, which is why Prepared ends
    // at 1.
    try {
        out.Run();
        FAIL() << "second Run";
    } catch (const EAuException& e) {
        EXPECT_STREQ(e.what(), "Component is Busy");
    }
    EXPECT_EQ(out.Status(), TOutputStatus::tosPlaying);
    out.Stop(false);
    EXPECT_EQ(out.Prepared.load(), 1);
}

TEST(AuOutput, StopFromTheWorkerItselfIsRefused) {
    TToneInput input(kCd, 4096);
    TPullOutput out;
    out.SetInput(&input);
    // This plain string is safe to read after refused is seen true, because the worker writes it
    // before the atomic store that the test thread waits on.
    std::string message;  // written by the worker before refused is set
    std::atomic<bool> refused{false};
    // OnSyncDone runs on the worker, so this Stop comes from the worker thread itself; it must
    // throw, and the run must still end at Idle.
    out.SetOnSyncDone([&](TComponent*) {
        try {
            out.Stop(true);
        } catch (const EAuException& e) {
            message = e.what();
            refused = true;
        }
    });
    out.Run();
    ASSERT_TRUE(
        WaitUntil([&] { return out.Status() == TOutputStatus::tosIdle && refused.load(); }));
    EXPECT_EQ(message, "You are trying to stop this thread from the thread itself!");
}

TEST(AuOutput, PauseResumeAndStatus) {
    TToneInput input(kCd, -1);
    TPullOutput out;
    out.SetInput(&input);

    // While idle, neither Pause nor Resume reaches the input, which the zero Pauses count shows.
    out.Pause();  // idle: nothing happens
    out.Resume();
    EXPECT_EQ(input.Pauses.load(), 0);
    EXPECT_EQ(out.Status(), TOutputStatus::tosIdle);

    out.SlowSteps = true;
    out.Run();
    // Resume on a run that is not paused is also a no-op and does not reach the input.
    out.Resume();  // not paused: nothing happens
    EXPECT_EQ(input.Resumes.load(), 0);
    out.Pause();
    EXPECT_EQ(out.Status(), TOutputStatus::tosPaused);
    EXPECT_EQ(input.Pauses.load(), 1);
    // The snapshot is taken only after Pause has returned; any step counted during the 20 ms sleep
    // would mean Pause returned before the worker was held.
    const int steps = out.Steps.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(out.Steps.load(), steps) << "a paused worker takes no steps";
    out.Resume();
    EXPECT_EQ(out.Status(), TOutputStatus::tosPlaying);
    EXPECT_EQ(input.Resumes.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return out.Steps.load() > steps; }));
    out.Stop(false);
}

TEST(AuOutput, SynchronousStopFromEveryStateEndsIdleWithoutOnDone) {
    enum class TState { Idle, Playing, Paused };
    // Each starting state gets fresh components, so that no state carries counts or queued
    // notifications into the next one.
    for (const TState state : {TState::Idle, TState::Playing, TState::Paused}) {
        TToneInput input(kCd, -1);
        TPullOutput out;
        out.SetInput(&input);
        int done = 0;
        out.SetOnDone([&](TComponent*) { ++done; });
        if (state != TState::Idle) {
            out.Run();
        }
        if (state == TState::Paused) {
            out.Pause();
            ASSERT_EQ(out.Status(), TOutputStatus::tosPaused);
        }
        out.Stop(false);
        EXPECT_EQ(out.Status(), TOutputStatus::tosIdle);
        // Whatever was still on its way is gone for good.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The 30 ms sleep lets a late worker post whatever it still had; CheckSynchronize then
        // drains the UI queue, and done must still be 0, so Stop(false) also cancels an OnDone
        // already queued.
        CheckSynchronize();
        EXPECT_EQ(done, 0);
        out.Run();  // the output is usable again
        EXPECT_EQ(out.Status(), TOutputStatus::tosPlaying);
        out.Stop(false);
    }
}

TEST(AuOutput, RunEndingByItselfDeliversOnDoneOnTheUiThread) {
    TToneInput input(kCd, 64 * 1024);
    TPullOutput out;
    out.SetInput(&input);
    std::atomic<int> done{0};
    std::thread::id doneThread;
    std::atomic<int> syncDone{0};
    // Inside OnDone the status is already Idle and the sender is the output itself; doneThread
    // records where the handler ran, and is compared below with the test thread that pumps the
    // queue in WaitUntil.
    out.SetOnDone([&](TComponent* sender) {
        EXPECT_EQ(sender, &out);
        EXPECT_EQ(out.Status(), TOutputStatus::tosIdle);
        doneThread = std::this_thread::get_id();
        ++done;
    });
    out.SetOnSyncDone([&](TComponent*) { ++syncDone; });
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return done.load() == 1; }));
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    EXPECT_EQ(syncDone.load(), 1);
    EXPECT_EQ(input.Flushes.load(), 1);
}

TEST(AuOutput, AFailedRunEndsByItselfWithItsMessage) {
    TToneInput input(kCd, -1);
    input.SetFailInit("Cannot open the stream");
    TPullOutput out;
    out.SetInput(&input);
    std::atomic<int> failures{0};
    out.SetOnThreadException([&](TComponent*) { ++failures; });
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return failures.load() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return out.Status() == TOutputStatus::tosIdle; }));
    EXPECT_EQ(out.ExceptionMessage(), "Cannot open the stream");
    EXPECT_EQ(out.Released.load(), 1);

    // The stop request a failure leaves behind does not swallow the next run.
    input.SetFailInit({});
    // The second run must clear the old message and keep stepping past a few steps, so the stop
    // request left by the failure does not end it at once.
    out.Run();
    EXPECT_TRUE(out.ExceptionMessage().empty());
    EXPECT_TRUE(WaitUntil([&] { return out.Steps.load() > 3; }));
    EXPECT_EQ(out.Status(), TOutputStatus::tosPlaying);
    out.Stop(false);
}

// What OnDone tells the adapter: a failed open (after OnThreadException, with the message), an
// end of the input, a stop that let OnDone through (Stop(true)).
TEST(AuOutput, OnDoneTellsHowTheRunEnded) {
    struct TCase {
        const char* Name;
        // Bytes is the tone's length, FailInit is the Init error text (empty for none), and
        // AsyncStop says whether the test ends the run with Stop(true).
        std::int64_t Bytes;  // the input's length; -1 endless
        const char* FailInit;
        bool AsyncStop;
        TRunEnd End;
        int Failures;
    };
    // Each row gives the expected EndReason and failure count. For example, "open failed" should
    // record ["failed", "done"], so seen has Failures + 1 = 2 entries.
    const TCase cases[] = {
        {"ended", 64 * 1024, "", false, TRunEnd::reEnded, 0},
        {"open failed", -1, "Cannot open the stream", false, TRunEnd::reOpenFailed, 1},
        {"stopped", -1, "", true, TRunEnd::reStopped, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TToneInput input(kCd, c.Bytes);
        input.SetFailInit(c.FailInit);
        TPullOutput out;
        out.SetInput(&input);
        std::vector<std::string> seen;
        out.SetOnThreadException([&](TComponent*) { seen.push_back("failed"); });
        out.SetOnDone([&](TComponent*) {
            EXPECT_EQ(out.EndReason(), c.End);
            EXPECT_EQ(out.ExceptionMessage(), c.FailInit);
            seen.push_back("done");
        });
        out.Run();
        // Once data has flowed, EndReason must still read reNone; Stop(true) then ends the run,
        // and unlike Stop(false) it lets OnDone through, reporting reStopped.
        if (c.AsyncStop) {
            ASSERT_TRUE(WaitUntil([&] { return input.BytesRead.load() > 0; }));
            EXPECT_EQ(out.EndReason(), TRunEnd::reNone) << "not over yet";
            out.Stop(true);
        }
        ASSERT_TRUE(WaitUntil([&] { return !seen.empty() && seen.back() == "done"; }));
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.Failures + 1));
        EXPECT_EQ(out.EndReason(), c.End);
    }
}

// A notification of a run goes no further once a newer run has started: the OnDone of a run
// that ended while nobody ran the UI loop does not reach the UI in the middle of the next run.
TEST(AuOutput, NothingOfARunArrivesOnceANewerRunHasStarted) {
    TToneInput input(kCd, 4096);
    TPullOutput out;
    out.SetInput(&input);
    int done = 0;
    out.SetOnDone([&](TComponent*) { ++done; });
    out.Run();
    // Without pumping the UI loop: the OnDone waits in the queue.
    while (out.Status() != TOutputStatus::tosIdle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return out.Status() == TOutputStatus::tosIdle; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(WaitUntil([&] { return done == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // After the second run has ended and its OnDone has arrived, a final drain still finds nothing
    // from the first run, so done stays at 1.
    CheckSynchronize();
    EXPECT_EQ(done, 1) << "only the second run's OnDone";
}

TEST(AuOutput, RunArrivingWhileTheLastRunEndsGoesStraightOn) {
    TToneInput input(kCd, 4096);
    TPullOutput out;
    out.SetInput(&input);
    std::atomic<int> restarts{0};
    // OnSyncDone runs on the worker after Busy is cleared and before the worker parks.
    out.SetOnSyncDone([&](TComponent*) {
        if (restarts.fetch_add(1) == 0) {
            out.Run();
        }
    });
    out.Run();
    ASSERT_TRUE(
        WaitUntil([&] { return restarts.load() == 2 && out.Status() == TOutputStatus::tosIdle; }));
    EXPECT_EQ(out.Prepared.load(), 2);
    EXPECT_EQ(input.Inits.load(), 2);
}

TEST(AuOutput, ProgressAndTimeRoundHalfToEven) {
    struct TCase {
        std::int64_t Position, Size;
        std::int32_t Progress;
    };
    // Size -1 gives -1 and size 0 gives 0. 1/8 is 12.5, which rounds to 12; 3/8 is 37.5, which
    // rounds to 38; 1/3 gives 33 and 8/8 gives 100. Halves go to the even neighbour.
    const TCase cases[] = {{0, -1, -1}, {5, 0, 0}, {1, 8, 12}, {3, 8, 38}, {1, 3, 33}, {8, 8, 100}};
    TPullOutput out;
    // With no input set, Progress and TimeElapsed both read 0.
    EXPECT_EQ(out.Progress(), 0);
    EXPECT_EQ(out.TimeElapsed(), 0);
    TToneInput input(kCd, -1);
    out.SetInput(&input);
    for (const TCase& c : cases) {
        input.SetAccounting(c.Position, c.Size);
        EXPECT_EQ(out.Progress(), c.Progress) << c.Position << "/" << c.Size;
    }
    const std::int64_t second = 44100 * 4;
    struct TTime {
        std::int64_t Position;
        std::int32_t Seconds;
    };
    for (const TTime t :
         {TTime{second * 5 / 2, 2}, TTime{second * 7 / 2, 4}, TTime{second * 3 - 1, 3}}) {
        input.SetAccounting(t.Position, -1);
        EXPECT_EQ(out.TimeElapsed(), t.Seconds) << t.Position;
    }
}

TEST(AuOutput, ProgressChangesArePostedToTheUiThread) {
    TToneInput input(kCd, 40 * 4096);
    TPullOutput out;
    out.SetInput(&input);
    std::vector<std::int32_t> seen;
    out.SetOnProgress([&](TComponent*) { seen.push_back(out.Progress()); });
    std::atomic<bool> done{false};
    out.SetOnDone([&](TComponent*) { done = true; });
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    ASSERT_FALSE(seen.empty());
    // At least one progress change must reach the UI thread before OnDone, and the values seen
    // there never go down.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(AuOutput, DelayIsTakenOnlyUpToAHundredMilliseconds) {
    TPullOutput out;
    // 150 leaves Delay at 0, while 50 and 100 are taken as given, so 100 is the largest value
    // accepted.
    out.SetDelay(150);
    EXPECT_EQ(out.Delay(), 0);
    out.SetDelay(50);
    EXPECT_EQ(out.Delay(), 50);
    out.SetDelay(100);
    EXPECT_EQ(out.Delay(), 100);
}

TEST(AuOutput, NewInputWhileRunningRestartsTheRunOnIt) {
    TToneInput first(kCd, -1);
    TToneInput second(kCd, -1);
    TPullOutput out;
    out.SetInput(&first);
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return first.BytesRead.load() > 0; }));
    // Changing the input mid-run keeps the status Playing; the first input is flushed once and the
    // second starts being read, and it is flushed once more by the final Stop.
    out.SetInput(&second);
    EXPECT_EQ(out.Status(), TOutputStatus::tosPlaying);
    ASSERT_TRUE(WaitUntil([&] { return second.BytesRead.load() > 0; }));
    EXPECT_EQ(first.Flushes.load(), 1);
    out.Stop(false);
    EXPECT_EQ(second.Flushes.load(), 1);
}

TEST(AuOutput, RemovedInputIsDroppedAndStopsTheRun) {
    TPullOutput out;
    {
        TToneInput input(kCd, -1);
        out.SetInput(&input);
        out.Run();
        out.Stop(false);
    }
    // Destroying the assigned input clears the output's Input, so Run then throws instead of using
    // a dead pointer.
    EXPECT_EQ(out.Input(), nullptr);
    EXPECT_THROW(out.Run(), EAuException);
}

TEST(AuOutput, DestroyingARunningOutputStopsItAndTheLastOneEndsTheNotificationThread) {
    TToneInput input(kCd, -1);
    {
        TPullOutput a;
        {
            TPullOutput b;
            b.SetInput(&input);
            b.Run();
            // The shared TEventHandler exists while any output is alive; destroying b while it
            // runs releases its input, and only the end of a, the last output, clears the
            // instance.
            EXPECT_NE(TEventHandler::Instance(), nullptr);
        }
        EXPECT_FALSE(input.IsBusy()) << "the run was released";
        EXPECT_NE(TEventHandler::Instance(), nullptr);
    }
    EXPECT_EQ(TEventHandler::Instance(), nullptr);
}

}  // namespace
