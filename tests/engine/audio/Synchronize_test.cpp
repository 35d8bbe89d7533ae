// The synchronize facility and the shared notification thread, drained by hand as the program's
// event loop would drain them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/Component.h"
#include "audio/EventHandler.h"
#include "audio/Synchronize.h"
#include "support/Wait.h"

namespace {

TEST(Synchronize, CallsFromOtherThreadsRunOnTheUiThreadAndPassFailuresBack) {
    std::atomic<int> wakeups{0};
    // Counts one wakeup for each call queued from another thread, so the worker's two calls should
    // give two.
    SetSynchronizeWakeup([&] { ++wakeups; });
    std::thread::id ranOn;
    std::string failure;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // The worker waits here until the UI thread has run the call, so ranOn is written before
        // finished is set.
        Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            // An exception thrown by the handler on the UI thread comes back to the calling thread
            // and is rethrown here.
            Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        EXPECT_FALSE(CheckSynchronize()) << "only the UI thread drains";
        finished = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
    worker.join();
    // Cleared because the wakeup lambda refers to this test's local counter, which dies when the
    // test returns.
    SetSynchronizeWakeup({});
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(failure, "handler failed");
    EXPECT_EQ(wakeups.load(), 2);
    EXPECT_FALSE(CheckSynchronize());

    bool direct = false;
    Synchronize([&] { direct = true; });  // on the UI thread: at once
    EXPECT_TRUE(direct);
}

TEST(EventHandler, QueueOrderBlockingAndClearing) {
    TComponent a;
    TComponent b;
    // AddRef hands back the shared handler; the one Release at the end must drop the last
    // reference, since Instance is null afterwards.
    TEventHandler* handler = TEventHandler::AddRef();
    std::vector<std::string> log;  // UI thread only
    std::atomic<int> order{0};
    std::atomic<int> nonGuiOrder{-1};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    // A notification for the notification thread itself holds the queue until the test lets go.
    handler->PostNonGuiEvent(&a, [&](TComponent*) {
        holding = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
    // Name is captured by value because the parameter is gone once logged returns; log needs no
    // lock because the handler asserts it runs on the UI thread.
    const auto logged = [&](const char* name) {
        return [&, name](TComponent*) {
            EXPECT_EQ(std::this_thread::get_id(), MainThreadId());
            log.push_back(name);
            ++order;
        };
    };
    handler->PostGenericEvent(&a, logged("a1"));
    handler->PostGenericEvent(&b, logged("b1"));
    handler->PostNonGuiEvent(&b, [&](TComponent*) {
        EXPECT_NE(std::this_thread::get_id(), MainThreadId());
        nonGuiOrder = order.load();
    });
    // Events posted for b while it is blocked are dropped rather than held, so b-blocked never
    // reaches the log after UnblockEvents.
    handler->BlockEvents(&b);
    handler->PostGenericEvent(&b, logged("b-blocked"));
    handler->UnblockEvents(&b);
    handler->PostGenericEvent(&a, logged("a2"));
    // Removes a1 and a2, which are still queued behind the held notification; a3, posted after the
    // clear, still runs.
    handler->ClearEvents(&a);
    handler->PostGenericEvent(&a, logged("a3"));
    release = true;
    // Only b1 and a3 survive. nonGuiOrder of 0 shows the non-GUI event for b ran before either of
    // them.
    ASSERT_TRUE(WaitUntil([&] { return order.load() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a3"}));
    EXPECT_EQ(nonGuiOrder.load(), 0) << "the non-GUI notification jumps the queue";
    TEventHandler::Release();
    EXPECT_EQ(TEventHandler::Instance(), nullptr);
}

}  // namespace
