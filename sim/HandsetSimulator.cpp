/*
 * Runs a poll() loop that carries bytes between a pseudo-terminal and a command line. receive()
 * reads a chunk, lets commandLine_ turn it into replies and queues them in scheduler_; sendDue()
 * writes the pieces whose time has come. A queued hang-up replaces the device at once or leaves
 * terminal_ null until returnAt_, when the loop opens a new one. peerPresent_ and writeBlocked_
 * decide what the loop waits for, so whatever closes, opens or loses a peer has to keep them
 * current. failed_ ends the loop with exit code 1, a termination signal with 0.
 */
#include "sim/HandsetSimulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ReplyScheduler::Shaping shapingOf(const SimulatorOptions& options)
{
    ReplyScheduler::Shaping shaping{options.fragments, options.fragmentGapMs, options.slowByteMs,
                                    options.readGapMs};
    shaping.splitAnswers = options.splitAnswers;
    return shaping;
}

std::string escaped(std::string_view bytes)
{
    std::string text;
    // The loop variable is unsigned: as a signed char, a byte from 0x80 up would be negative. ESC
    // comes out as \x1B, for example.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Termination signals arrive as readable data, so the poll loop sees them without a race.
int openSignalDescriptor()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Unless they are blocked, the signals would take their default action and end the process
    // before run() removes the link.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    // A write to a closed pipe, such as standard output, then fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Gives the wait as a poll() timeout. It rounds up, so 0.3 ms becomes 1 and the loop does not spin
// with timeout 0 just before the moment. A past moment gives 0, because a negative timeout would
// wait without end.
int msUntil(std::chrono::steady_clock::time_point moment)
{
    const auto wait = moment - std::chrono::steady_clock::now();
    return wait <= wait.zero() ? 0
                               : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

} // namespace

// Members are built in the order of their declaration, not of this list, so options_ has to stay
// ahead of those that are given it, and modem_ ahead of commandLine_, which is bound here for
// good. faults_ and modem_ are given the member copy, not the caller's object.
HandsetSimulator::HandsetSimulator(const SimulatorOptions& options)
    : options_(options), drive_(options.seed, options.speedKmh), identity_(options.seed),
      reports_(drive_, identity_), faults_(options_), interpreter_(drive_, reports_, faults_),
      modem_(options_.dialect == ModemDialect::None ? nullptr : std::make_unique<ModemDevice>(options_)),
      commandLine_(modem_ ? modem_->commandLine() : interpreter_), scheduler_(shapingOf(options))
{
    if (!options_.symlinkPath.empty()) {
        link_.emplace(options_.symlinkPath);
    }
}

int HandsetSimulator::run()
{
    const int signals = openSignalDescriptor();
    if (signals < 0) {
        std::fprintf(stderr, "signalfd: %s\n", std::strerror(errno));
        return 1;
    }
    if (!openDevice()) {
        close(signals);
        return 1;
    }
    while (!failed_) {
        // While unplugged, the loop comes round when returnAt_ is reached and opens the next
        // device here.
        if (!terminal_ && Clock::now() >= returnAt_ && !openDevice()) {
            failed_ = true;
            break;
        }
        if (terminal_) {
            sendDue();
        }
        if (failed_) {
            break;
        }
        // Read after sendDue(), which may have hung up and left terminal_ null.
        const bool attached = terminal_ != nullptr;
        // poll() skips a negative descriptor and reports no events for it, so the indexes stay
        // fixed. The master is left out while no peer is there, since its lasting POLLHUP would
        // wake the loop without pause.
        pollfd watched[3] = {
            {signals, POLLIN, 0},
            {attached && peerPresent_ ? terminal_->master() : -1,
             static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)), 0},
            {attached ? terminal_->openingWatch() : -1, POLLIN, 0},
        };
        // With a blocked write the next piece's time does not matter: the loop waits for POLLOUT,
        // a new request or a signal.
        const int timeout = !attached       ? msUntil(returnAt_)
                            : writeBlocked_ ? -1
                                            : scheduler_.msUntilDue(Clock::now());
        if (poll(watched, 3, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "poll: %s\n", std::strerror(errno));
            failed_ = true;
            break;
        }
        if (watched[0].revents) {
            break;
        }
        if (watched[1].revents & POLLOUT) {
            writeBlocked_ = false;
        }
        // The close is handled before the watch, so that a reopening seen in the same turn wins.
        if (watched[1].revents & (POLLHUP | POLLERR)) {
            peerLeft();
        } else if (watched[1].revents & POLLIN) {
            receive(Clock::now());
        }
        // Handling the close may have replaced the device or, if that failed, left none, so
        // terminal_ is tested again.
        if ((watched[2].revents & POLLIN) && terminal_ && terminal_->takeOpenings()) {
            peerPresent_ = true;
        }
    }
    close(signals);
    if (link_) {
        link_->remove();
    }
    return failed_ ? 1 : 0;
}

// Leaves either a device that is open, linked and announced, or a null terminal_ and a message on
// standard error.
bool HandsetSimulator::openDevice()
{
    std::string error;
    terminal_ = PseudoTerminal::open(&error);
    if (terminal_ && link_ && !link_->pointTo(terminal_->devicePath(), &error)) {
        terminal_.reset();
    }
    if (!terminal_) {
        std::fprintf(stderr, "kvt-handset-sim: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", terminal_->devicePath().c_str());
    // Standard output is fully buffered on a pipe, so a program waiting there for the path would
    // not see it without the flush.
    std::fflush(stdout);
    // True before anyone has opened the device, so that the loop watches the master from the
    // start.
    peerPresent_ = true;
    writeBlocked_ = false;
    return true;
}

void HandsetSimulator::receive(Clock::time_point now)
{
    char buffer[512];
    const ssize_t count = read(terminal_->master(), buffer, sizeof buffer);
    if (count <= 0) {
        // Linux reports EIO on the master once the other side is closed. Other errors, such as
        // EAGAIN, leave the peer in place.
        if (count == 0 || errno == EIO) {
            peerLeft();
        }
        return;
    }
    const std::string_view bytes(buffer, static_cast<size_t>(count));
    // Bytes that arrive during a silence are dropped, not kept for later, so a command sent then
    // gets no answer.
    if (now < silentUntil_) {
        log("ignored", bytes);
        return;
    }
    log("received", bytes);
    std::vector<Reply> replies;
    // The command line may stop before the end of the chunk; the rest is logged and dropped.
    const size_t taken = commandLine_.receive(bytes, replies);
    for (const Reply& reply : replies) {
        log(reply.hangUpMidway || reply.hangUpAfter ? "replying (then hanging up)" : "replying", reply.bytes);
        scheduler_.schedule(reply, now);
        if (reply.silenceMs > 0) {
            silentUntil_ = now + std::chrono::milliseconds(reply.silenceMs);
        }
    }
    if (taken < bytes.size()) {
        log("ignored", bytes.substr(taken));
    }
}

// Writes until nothing is due or the line takes no more. A piece that would block stays queued,
// and the loop tries it again.
void HandsetSimulator::sendDue()
{
    while (ReplyScheduler::Piece* piece = scheduler_.due(Clock::now())) {
        if (piece->hangUp) {
            hangUp();
            // hangUp() has closed the terminal and cleared the queue, so neither piece nor the
            // loop condition may be used further.
            return;
        }
        const ssize_t written = write(terminal_->master(), piece->bytes.data(), piece->bytes.size());
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                writeBlocked_ = true;
            } else {
                scheduler_.clear();
            }
            return;
        }
        // A write may take part of a piece, so the scheduler is told the count that really went
        // out.
        scheduler_.sent(static_cast<size_t>(written), Clock::now());
    }
}

void HandsetSimulator::peerLeft()
{
    if (options_.verbose) {
        std::fprintf(stderr, "peer closed %s\n", terminal_->devicePath().c_str());
    }
    peerPresent_ = false;
    writeBlocked_ = false;
    // Answers and half a command left by the old peer must not reach or join those of the next
    // one.
    scheduler_.clear();
    commandLine_.dropPartialLine();
    if (!terminal_->forgetPeer()) {
        // Locked for good: the next peer finds a fresh device under the link.
        renewDevice();
        return;
    }
    // A peer that opened the device while it was being forgotten is here already.
    pollfd master{terminal_->master(), POLLIN, 0};
    // With timeout 0 this just looks: no POLLHUP means that someone holds the device open.
    if (poll(&master, 1, 0) >= 0 && !(master.revents & POLLHUP)) {
        peerPresent_ = true;
    }
}

void HandsetSimulator::renewDevice()
{
    if (options_.verbose) {
        std::fprintf(stderr, "closing %s\n", terminal_->devicePath().c_str());
    }
    terminal_.reset();
    scheduler_.clear();
    if (!openDevice()) {
        failed_ = true;
    }
}

// Goes further than peerLeft(): the command line is reset as a whole, and a running silence ends,
// since the epoch lies before any later now.
void HandsetSimulator::hangUp()
{
    commandLine_.reset();
    silentUntil_ = {};
    if (options_.returnAfterMs > 0) {
        unplug();
    } else {
        renewDevice();
    }
}

void HandsetSimulator::unplug()
{
    if (options_.verbose) {
        std::fprintf(stderr, "unplugging %s for %d ms\n", terminal_->devicePath().c_str(),
                     options_.returnAfterMs);
    }
    // The name goes before the line drops, so that whoever sees the hang-up finds no device.
    if (link_) {
        link_->remove();
    }
    terminal_.reset();
    scheduler_.clear();
    writeBlocked_ = false;
    // Has to be set while terminal_ is null, as run() takes both its timeout and the moment of
    // reopening from it.
    returnAt_ = Clock::now() + std::chrono::milliseconds(options_.returnAfterMs);
}

void HandsetSimulator::log(const char* what, std::string_view bytes) const
{
    if (options_.verbose) {
        std::fprintf(stderr, "%s: %s\n", what, escaped(bytes).c_str());
    }
}
