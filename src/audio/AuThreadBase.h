// The engine's thread class: a body (Execute) run once on its own thread, a termination request
// the body polls, and a wait for the end. The most derived constructor calls Start, so the body
// never runs on a half-built object.
#pragma once

#include <atomic>
#include <thread>

// Windows-style priority levels, as the engine's callers name them.
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class TAuThreadBase {
public:
    TAuThreadBase() = default;
    virtual ~TAuThreadBase();

    TAuThreadBase(const TAuThreadBase&) = delete;
    TAuThreadBase& operator=(const TAuThreadBase&) = delete;

    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Waits until the body has returned. Not from the thread itself.
    void WaitFor();
    bool IsCurrentThread() const { return std::this_thread::get_id() == FThreadId.load(); }

    // Best effort: raising a priority needs a privilege most desktop sessions lack; the value is
    // kept and read back either way.
    void SetPriority(int priority);
    int Priority() const { return FPriority.load(); }

protected:
    void Start();
    virtual void Execute() = 0;

private:
    void Body();
    void ApplyPriority();

    std::thread FThread;
    std::atomic<std::thread::id> FThreadId{};
    std::atomic<bool> FTerminated{false};
    std::atomic<int> FPriority{THREAD_PRIORITY_NORMAL};
    std::atomic<int> FNativeTid{0};
};
