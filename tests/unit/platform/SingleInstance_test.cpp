/*
 * Checks the named instance lock against other processes. The test binary starts itself again
 * through /proc/self/exe with two environment variables set. In that child the initializer of
 * holderMode runs before main, takes the lock, writes one byte and never returns, so no test runs
 * there. LockHolder spawns such children and kills them. The fixture gives each test a fresh
 * XDG_RUNTIME_DIR, which the children inherit along with the rest of the environment.
 */
#include "platform/os/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/QtPrinters.h"

namespace {

constexpr char kHolderVariable[] = "VOLNAR_TEST_LOCK_HOLDER";
constexpr char kThenVariable[] = "VOLNAR_TEST_LOCK_THEN";

// This test program started again as a lock holder: it takes the lock named in the environment,
// writes '1' or '0' to its standard output and then waits to be killed, or starts a shell that
// says "ready" once it runs (so every close-on-exec descriptor is gone by then).
[[maybe_unused]] const bool holderMode = [] {
    const char* name = std::getenv(kHolderVariable);
    if (name == nullptr) {
        return false;
    }
    // The byte is '1' when the lock was taken and '0' when it was refused; the parent reads it
    // first.
    const char result = AcquireInstanceLock(QString::fromUtf8(name)) ? '1' : '0';
    if (::write(STDOUT_FILENO, &result, 1) != 1) {
        ::_exit(1);
    }
    const char* then = std::getenv(kThenVariable);
    // The shell speaks only after execl has replaced this process, so its close-on-exec
    // descriptors are closed by then. Any value other than "exec" waits instead.
    if (then != nullptr && std::string_view(then) == "exec") {
        ::execl("/bin/sh", "sh", "-c", "echo ready; exec sleep 600", static_cast<char*>(nullptr));
        ::_exit(1);
    }
    // Keeps the process, and any lock it took, alive until SIGKILL; pause returns after a caught
    // signal, hence the loop.
    for (;;) {
        ::pause();
    }
}();

// Another process holding (or trying to hold) a lock. Killed on destruction.
class LockHolder {
public:
    enum class Then { Wait, Exec };

    // On a failed pipe2, pid_ stays -1 and both flags stay false. The read end stays out of the
    // child. The write end becomes the child's standard output through dup2, whose copy is not
    // close-on-exec.
    LockHolder(const char* name, Then then) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back(std::string(kHolderVariable) + '=' + name);
        env.push_back(std::string(kThenVariable) + '=' + (then == Then::Exec ? "exec" : "wait"));
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const int rc = ::posix_spawn(&pid_, self, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // Wait mode stops after one byte, since that child never closes its output. Exec mode
        // reads up to the shell's newline: "1ready\n" sets both flags. Because the parent closed
        // its write end, a child that dies early ends the loop with read returning 0.
        std::string said;
        char c = 0;
        while ((said.empty() || (then == Then::Exec && said.back() != '\n')) &&
               ::read(fds[0], &c, 1) == 1) {
            said += c;
        }
        ::close(fds[0]);
        acquired_ = said.starts_with('1');
        exec_done_ = said == "1ready\n";
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { Kill(); }

    bool acquired() const { return acquired_; }
    bool exec_done() const { return exec_done_; }
    // Reaps the child so it is gone before the lock is tried again; pid_ = -1 makes the
    // destructor's later call do nothing.
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool acquired_ = false;
    bool exec_done_ = false;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    }
    QTemporaryDir runtime_;
};

// A slash becomes an underscore. With no XDG_RUNTIME_DIR, or a relative one, the lock goes to the
// temporary folder, named with the user id.
TEST_F(SingleInstanceTest, LockFileLivesInTheRuntimeFolderOrIsPerUser) {
    EXPECT_EQ(InstanceLockPath(QStringLiteral("RezApp")),
              runtime_.filePath(QStringLiteral("volnar-RezApp.lock")));
    EXPECT_EQ(InstanceLockPath(QStringLiteral("a/b")),
              runtime_.filePath(QStringLiteral("volnar-a_b.lock")));

    const QString perUser =
        QDir(QDir::tempPath()).filePath(QStringLiteral("volnar-RezApp-%1.lock").arg(::getuid()));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLockPath(QStringLiteral("RezApp")), perUser);
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(InstanceLockPath(QStringLiteral("RezApp")), perUser);
}

TEST_F(SingleInstanceTest, HeldByALiveProcessUntilItIsKilled) {
    {
        LockHolder other("RezApp", LockHolder::Then::Wait);
        ASSERT_TRUE(other.acquired());
        EXPECT_FALSE(AcquireInstanceLock(QStringLiteral("RezApp")));
        // Another name is another lock.
        EXPECT_TRUE(AcquireInstanceLock(QStringLiteral("Unrelated")));
        other.Kill();
        EXPECT_TRUE(AcquireInstanceLock(QStringLiteral("RezApp")));
    }
    // Now this process holds it: asking again is fine here, and another process is refused.
    EXPECT_TRUE(AcquireInstanceLock(QStringLiteral("RezApp")));
    // This process still holds the lock, so the new child writes '0'.
    LockHolder late("RezApp", LockHolder::Then::Wait);
    EXPECT_FALSE(late.acquired());
}

TEST_F(SingleInstanceTest, ProgramsStartedLaterDoNotInheritTheLock) {
    LockHolder launcher("Launched", LockHolder::Then::Exec);
    ASSERT_TRUE(launcher.acquired());
    ASSERT_TRUE(launcher.exec_done());
    // The same process lives on as /bin/sleep, without the descriptor.
    EXPECT_TRUE(AcquireInstanceLock(QStringLiteral("Launched")));
}

}  // namespace
