// zor-instrument SCENARIO -- COMMAND [ARG...]
// Runs COMMAND with the scenario's instrument emulated as a USB device at the kernel
// interface; exits with COMMAND's status. SIGUSR1 pulls the instrument out, the next one
// plugs it in again as a new device.
#include "ScenarioResponder.h"
#include "UsbEmulator.h"

#include "device/Scenario.h"
#include "platform/Error.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitScenario = 65;
constexpr int kExitCannotRun = 127;

int usage() {
    std::fprintf(stderr, "usage: zor-instrument SCENARIO -- COMMAND [ARG...]\n"
                         "Runs COMMAND with the instrument of SCENARIO (a JSON scenario file)\n"
                         "plugged in as an emulated USB device.\n");
    return kExitUsage;
}

constexpr int kDevnum = 2;

// Taken by sigtimedwait only. Blocked before umockdev starts its threads, so none of them
// can be ended by a SIGUSR1 meant for us.
sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGCHLD);
    return set;
}

// The child inherits the preload and UMOCKDEV_DIR, and so finds the emulated device; its
// signal mask is the usual empty one. `toggle` runs on each SIGUSR1 until the child ends.
int runChild(char** argv, const std::function<void()>& toggle) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        std::fprintf(stderr, "zor-instrument: cannot run %s: %s\n", argv[0], std::strerror(rc));
        return kExitCannotRun;
    }
    // Ctrl+C reaches the child through the terminal; we stay to clean up after it.
    std::signal(SIGINT, SIG_IGN);
    const sigset_t wanted = handledSignals();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const timespec poll{0, 200 * 1000 * 1000}; // a missed SIGCHLD costs at most this
        if (sigtimedwait(&wanted, nullptr, &poll) != SIGUSR1)
            continue;
        try {
            toggle();
        } catch (const std::exception& e) { // the child runs on with the device as it is
            std::fprintf(stderr, "zor-instrument: %s\n", e.what());
        }
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, ""); // scenario paths may hold Cyrillic names
    if (argc < 4 || std::strcmp(argv[2], "--") != 0)
        return usage();
    // We raise the unplug uevents: umockdev's sender finds the device only under its preload.
    zorinstrument::ensureUmockdevPreload(argv);
    const sigset_t handled = handledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    device::Scenario scenario;
    try {
        scenario = device::loadScenarioFile(QString::fromLocal8Bit(argv[1]));
    } catch (const zor::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitScenario;
    }
    try {
        zorinstrument::UsbEmulator emulator;
        auto instrument = std::make_shared<device::SimulatedInstrument>(scenario);
        auto responder = std::make_shared<zorinstrument::ScenarioResponder>(instrument);
        bool everPlugged = scenario.attached;
        if (everPlugged)
            emulator.plug(kDevnum, responder);
        return runChild(argv + 3, [&] {
            if (everPlugged) {
                emulator.toggle(kDevnum);
                return;
            }
            instrument->setAttached(true); // a scenario that began unplugged
            emulator.plug(kDevnum, responder);
            everPlugged = true;
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zor-instrument: %s\n", e.what());
        return kExitCannotRun;
    }
}
