/*
 * Routes termination signals through a self-pipe. The handler writes one byte to the pipe's write
 * end, and a socket notifier on the read end wakes the UI thread. Drain then empties the pipe and
 * calls the callback. The handler reads the write end from an atomic global, which the destructor
 * clears before closing it.
 */
#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// Read by the signal handler, which may touch nothing but lock-free atomics and write(2).
std::atomic<int> gWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnTerminationSignal(int /*signal*/) {
    // write(2) may change errno, which the interrupted code could be reading.
    const int saved = errno;
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; losing this one changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    int fds[2];
    // If the pipe cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    gWriteFd.store(fds[1]);

    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Drain);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are restarted rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TTerminationSignals::~TTerminationSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    const int writeFd = gWriteFd.exchange(-1);
    if (writeFd >= 0) {
        ::close(writeFd);
    }
    // The notifier goes before the descriptor it watches.
    notifier_.reset();
    if (readFd_ >= 0) {
        ::close(readFd_);
    }
}

void TTerminationSignals::Drain() {
    char buffer[64];
    // Several signals before one wake-up collapse into a single callback.
    while (::read(readFd_, buffer, sizeof buffer) > 0) {
    }
    if (onSignal_) {
        onSignal_();
    }
}
