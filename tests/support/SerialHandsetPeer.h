#pragma once

#include "engines/AtCommandChannel.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A handset at the far end of a pseudo-terminal, answering on a thread of its own the way
// the real one does: "\r\nOK\r\n" to the echo-off command, its registration status to
// "at+creg?", and "\r\n%EM:" followed by the class's answer to "AT%EM=2,<class>". Each
// class can instead answer ERROR, stay silent, send its answer in pieces far enough apart to
// need one read each, or hang up halfway through.
//
// The peer reads its end in packet mode, so that it also learns when the port's side of the
// line has obeyed an XOFF or XON (the kernel reports the line stopped or started).
//
// Threads: the test thread sets the script and reads what was received; the peer's thread
// answers. One mutex guards the script, the record and the flow state.
class SerialHandsetPeer {
  public:
    enum class Reply { Answer, Error, Silent, HangUpHalfway };
    static constexpr std::chrono::milliseconds pieceGap{350}; // longer than the 200 ms interval

    SerialHandsetPeer()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
        int packetMode = 1;
        if (::ioctl(master_, TIOCPKT, &packetMode) != 0)
            ADD_FAILURE() << "no packet mode";
        path_ = name;
        replies_.fill({Reply::Answer, 1});
        thread_ = std::thread([this] { run(); });
    }
    ~SerialHandsetPeer()
    {
        running_.store(false);
        thread_.join();
        if (master_ >= 0)
            ::close(master_);
    }
    SerialHandsetPeer(const SerialHandsetPeer&) = delete;
    SerialHandsetPeer& operator=(const SerialHandsetPeer&) = delete;

    const std::string& path() const { return path_; }

    void setReply(int emClass, Reply reply, int pieces = 1)
    {
        std::lock_guard lock(mutex_);
        replies_[std::size_t(emClass)] = {reply, pieces};
    }
    void setRegistration(int status)
    {
        std::lock_guard lock(mutex_);
        registration_ = status;
    }
    // XOFF: the port may send nothing more until resume() sends XON. Each returns once the
    // port's side of the line has obeyed (false when it did not within a second).
    bool stall() { return sendFlowCharacter("\x13", true); }
    bool resume() { return sendFlowCharacter("\x11", false); }

    // Every command received so far, without its carriage return.
    std::vector<std::string> commands() const
    {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return received_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
    }
    void clearCommands()
    {
        std::lock_guard lock(mutex_);
        commands_.clear();
    }
    termios2 settings() const
    {
        termios2 line{};
        EXPECT_EQ(::ioctl(master_, TCGETS2, &line), 0);
        return line;
    }
    bool hungUp() const { return hungUp_.load(); }

  private:
    struct Script {
        Reply reply;
        int pieces;
    };

    void run()
    {
        std::string pending;
        while (running_.load() && !hungUp_.load()) {
            pollfd watched{master_, POLLIN, 0};
            if (::poll(&watched, 1, 20) <= 0 || (watched.revents & POLLIN) == 0)
                continue;
            char chunk[512];
            const ssize_t count = ::read(master_, chunk, sizeof chunk);
            if (count <= 0)
                continue;
            if (chunk[0] != TIOCPKT_DATA) {
                noteLineStatus(chunk[0]);
                continue;
            }
            pending.append(chunk + 1, std::size_t(count - 1));
            for (std::size_t end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                {
                    std::lock_guard lock(mutex_);
                    commands_.push_back(command);
                }
                received_.notify_all();
                answer(command);
            }
        }
    }

    void answer(const std::string& command)
    {
        std::unique_lock lock(mutex_);
        if (command == "ate0") {
            lock.unlock();
            send("\r\nOK\r\n");
        } else if (command == "at+creg?") {
            const std::string status = "\r\n+CREG: 0," + std::to_string(registration_) + "\r\n\r\nOK\r\n";
            lock.unlock();
            send(status);
        } else if (command.rfind("AT%EM=2,", 0) == 0 && command.size() == 9) {
            const int emClass = command[8] - '0';
            const Script script = replies_[std::size_t(emClass)];
            lock.unlock();
            const char* canned = AtCommandChannel::cannedAnswer(emClass);
            const std::string reply = "\r\n%EM:" + std::string(canned != nullptr ? canned : "\r\nOK\r\n");
            switch (script.reply) {
            case Reply::Answer: sendInPieces(reply, script.pieces); break;
            case Reply::Error: send("\r\n%EM: 82,40\r\nERROR\r\n"); break;
            case Reply::Silent: break;
            case Reply::HangUpHalfway:
                send(reply.substr(0, reply.size() / 2));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                hungUp_.store(true);
                ::close(master_);
                master_ = -1;
                break;
            }
        }
    }

    // A packet-mode status byte: the port's side stopped or started its output.
    void noteLineStatus(char status)
    {
        {
            std::lock_guard lock(mutex_);
            if (status & TIOCPKT_STOP)
                stopped_ = true;
            if (status & TIOCPKT_START)
                stopped_ = false;
        }
        received_.notify_all();
    }

    bool sendFlowCharacter(const char* character, bool stops)
    {
        send(character);
        std::unique_lock lock(mutex_);
        return received_.wait_for(lock, std::chrono::seconds(1), [&] { return stopped_ == stops; });
    }

    void sendInPieces(const std::string& reply, int pieces)
    {
        const std::size_t size = (reply.size() + std::size_t(pieces) - 1) / std::size_t(pieces);
        for (std::size_t at = 0; at < reply.size(); at += size) {
            if (at > 0)
                std::this_thread::sleep_for(pieceGap);
            send(reply.substr(at, size));
        }
    }

    void send(const std::string& bytes)
    {
        if (master_ >= 0 && ::write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "the handset could not send";
    }

    std::atomic<int> master_{-1}; // closed by the peer's thread on a hang-up
    std::string path_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<bool> hungUp_{false};
    mutable std::mutex mutex_;
    std::condition_variable received_;
    std::array<Script, 10> replies_{};
    int registration_ = 1;
    std::vector<std::string> commands_;
    bool stopped_ = false; // the port's side obeyed an XOFF and no XON since
};
