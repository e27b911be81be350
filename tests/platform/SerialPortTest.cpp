/*
 * Drives SerialPort through a real kernel terminal, with PseudoTerminal playing the handset at the
 * master end while the port opens the slave by its path. Bytes sent into the master cross
 * asynchronously, so tests wait with eventually() until the port reports them before checking
 * counts or contents. Time-outs are checked by measuring calls with timed() against lower and
 * upper bounds. Some tests move the handset to a second thread, because the read under test blocks
 * the first one. Line settings are read back from the master, which shows what reached the kernel
 * and not merely what the port remembers.
 */
#include "platform/SerialPort.h"
#include "tests/support/Eventually.h"
#include "tests/support/PortHolder.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The handset's end of a pseudo-terminal; the port under test opens the other end by path.
class PseudoTerminal {
  public:
    // A failed step is recorded with ADD_FAILURE, as the fatal ASSERT macros return from their
    // function and cannot be used in a constructor. Construction then goes on, so a test still
    // runs to its own checks after the failure is noted.
    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        // O_CLOEXEC keeps a program started by exec from inheriting the master, which would hold
        // the line up after hangUp().
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
        path_ = name;
    }
    ~PseudoTerminal() { hangUp(); }

    const std::string& path() const { return path_; }
    void send(const std::string& bytes) const
    {
        // A short write counts as a failure. The assertion leaves send() alone, so the calling
        // test continues after it.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the port wrote so far, waiting up to timeout for the first byte.
    std::string receive(std::chrono::milliseconds timeout = 500ms) const
    {
        std::string bytes;
        pollfd watched{master_, POLLIN, 0};
        // The full timeout applies until the first byte; after that 20 ms of silence ends the
        // collection. With the default, a silent port costs 500 ms, while an answer returns about
        // 20 ms after its last byte. A hang-up without readable data sets no POLLIN and ends the
        // loop too.
        while (::poll(&watched, 1, bytes.empty() ? int(timeout.count()) : 20) > 0 &&
               (watched.revents & POLLIN)) {
            char chunk[256];
            const ssize_t count = ::read(master_, chunk, sizeof chunk);
            if (count <= 0)
                break;
            bytes.append(chunk, std::size_t(count));
        }
        return bytes;
    }
    // The line settings of the port's end (a master reports its slave's).
    termios2 settings() const
    {
        // The termios2 form carries the speeds as plain numbers in c_ispeed and c_ospeed, so a
        // rate without a predefined constant can be compared exactly.
        termios2 line{};
        EXPECT_EQ(::ioctl(master_, TCGETS2, &line), 0);
        return line;
    }
    void hangUp()
    {
        // Closing the master is what the port sees as a hang-up. Resetting the descriptor to -1
        // makes a second call harmless, which the destructor relies on after a test has hung up by
        // itself.
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string path_;
};

// Runs the operation once and gives its duration cut down to whole milliseconds, so 49.9 ms counts
// as 49. The operation's result is discarded; callers that need it store it through a captured
// variable.
template <typename Operation> std::chrono::milliseconds timed(Operation&& operation)
{
    const auto start = Clock::now();
    operation();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(SerialPortNames, comNamesAreSerialDevicesAndOtherNamesArePaths)
{
    // The device number is one less than the COM number: COM1 gives ttyS0 and com12 gives ttyS11,
    // in either letter case. COM0 has no device below it, while COMX has no number and therefore
    // passes through as a path.
    EXPECT_EQ(SerialPort::devicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialPort::devicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(SerialPort::devicePath("COM0"), "");
    EXPECT_EQ(SerialPort::devicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPort::devicePath("COMX"), "COMX");

    for (const char* unusable : {"COM0", "/nonexistent/tty"}) {
        SerialPort port(unusable);
        EXPECT_FALSE(port.isOpen());
        // ENOENT is set by the failed opening and has to survive the read, write, baud rate and
        // purge calls that follow. Each of them reports 0 or false, including the read that was
        // asked to wait.
        EXPECT_EQ(port.lastError(), std::uint32_t(ENOENT)) << unusable;
        char byte;
        EXPECT_EQ(port.read(&byte, 1, true), 0u);
        EXPECT_EQ(port.write("x", 1), 0u);
        EXPECT_FALSE(port.setBaudRate(9600));
        EXPECT_FALSE(port.purge(SerialPort::kPurgeRxClear));
        EXPECT_EQ(port.lastError(), std::uint32_t(ENOENT)) << "a port that never opened keeps its reason";
    }
    // This path exists and can be opened, but it is no terminal, so the error differs from that of
    // a missing device.
    SerialPort file("/proc/self/status");
    EXPECT_EQ(file.lastError(), std::uint32_t(ENOTTY));
    EXPECT_EQ(SerialPort::errorText(SerialPort::kErrorAccessDenied), "Access is denied.");
    EXPECT_EQ(SerialPort::errorText(SerialPort::kErrorDeviceIo), "Input/output error");
    EXPECT_EQ(SerialPort::errorText(ENOENT), "No such file or directory");
}

// A child process that opens the terminal and holds it the given way until it is killed.
TEST(SerialPort, aPortHeldElsewhereIsNeverTakenAndIsFreeAgainAfterUse)
{
    PseudoTerminal terminal;
    {
        // The first port must stay open while the second tries, which shows that exclusion also
        // works between two ports of one process. The end of the block closes both before the last
        // attempt.
        SerialPort first(terminal.path());
        ASSERT_TRUE(first.isOpen()) << first.lastError();
        EXPECT_EQ(first.lastError(), 0u);
        SerialPort second(terminal.path());
        EXPECT_FALSE(second.isOpen());
        EXPECT_EQ(second.lastError(), SerialPort::kErrorAccessDenied);
    }
    SerialPort again(terminal.path());
    EXPECT_TRUE(again.isOpen()) << "closing gave the port back";
}

TEST(SerialPort, aPortThatAnotherProgramHoldsGivesAccessDenied)
{
    for (const PortHolder::Hold hold : {PortHolder::Hold::ExclusiveMode, PortHolder::Hold::Lock}) {
        const bool exclusive = hold == PortHolder::Hold::ExclusiveMode;
        // Each round takes a fresh terminal, so a mark left by the exclusive holder cannot spoil
        // the round with the lock.
        PseudoTerminal terminal;
        {
            // The holder lives until the end of the inner block, so the refusal is checked while
            // it holds the terminal and the later opening after it is gone.
            const PortHolder holder(terminal.path(), hold);
            ASSERT_TRUE(holder.held());
            SerialPort port(terminal.path());
            EXPECT_FALSE(port.isOpen());
            EXPECT_EQ(port.lastError(), SerialPort::kErrorAccessDenied) << "exclusive " << exclusive;
        }
        if (exclusive)
            continue; // a pseudo-terminal keeps the exclusive mark its holder left behind
        SerialPort port(terminal.path());
        EXPECT_TRUE(port.isOpen()) << "free once the other program ended";
    }
}

TEST(SerialPort, carriesBytesUnchangedWithoutEcho)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    ASSERT_TRUE(port.isOpen());
    // A terminal in its default mode would turn the carriage returns into line feeds and take the
    // 0x03 byte as an interrupt, so this text arrives intact only on a raw line.
    const std::string handset = std::string("\r\nOK\r\n\x03\x11", 7);
    terminal.send(handset);
    ASSERT_TRUE(eventually([&] { return port.bytesWaiting() == handset.size(); }, 1000ms));
    char buffer[64] = {};
    EXPECT_EQ(std::string(buffer, port.read(buffer, sizeof buffer, false)), handset);
    EXPECT_EQ(port.write("AT%EM=2,1\r\n", 11), 11u);
    EXPECT_EQ(terminal.receive(), "AT%EM=2,1\r\n") << "no echo of the handset's bytes, no translation";
}

TEST(SerialPort, readWithoutWaitTakesOnlyWhatHasArrived)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    // The 5000 ms total is there to be ignored: a read without waiting has to return within 50 ms
    // even though nothing has arrived.
    ASSERT_TRUE(port.setReadTimeouts(200, 0, 5000));
    char buffer[16];
    EXPECT_LT(timed([&] { EXPECT_EQ(port.read(buffer, sizeof buffer, false), 0u); }), 50ms);
    terminal.send("0123456789");
    ASSERT_TRUE(eventually([&] { return port.bytesWaiting() == 10; }, 1000ms));
    // Of the ten digits the first read takes four and leaves six. The second has room for sixteen
    // but returns those six without waiting for more.
    EXPECT_EQ(port.read(buffer, 4, false), 4u);
    EXPECT_EQ(port.read(buffer, sizeof buffer, false), 6u);
}

TEST(SerialPort, waitingReadEndsAtTheIntervalAfterTheAnswerOrAtTheTotal)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    ASSERT_TRUE(port.setReadTimeouts(200, 0, 1500));
    // Larger than what the handset sends in this test, so a full buffer never ends a read and the
    // time-outs are what is measured.
    char buffer[2000];

    // Pieces 80 ms apart belong to one answer; the 200 ms of silence after it end the read.
    std::thread handset([&] {
        for (const char* piece : {" 82,40", ",40\r\n", "OK\r\n"}) {
            terminal.send(piece);
            std::this_thread::sleep_for(80ms);
        }
    });
    std::size_t count = 0;
    const auto answered = timed([&] { count = port.read(buffer, sizeof buffer, true); });
    handset.join();
    EXPECT_EQ(std::string(buffer, count), " 82,40,40\r\nOK\r\n");
    // The pieces leave at about 0, 80 and 160 ms, and 200 ms of silence brings the end to about
    // 360 ms. Staying below 1000 ms shows that the interval ended the read and not the 1500 ms
    // total.
    EXPECT_GE(answered, 350ms);
    EXPECT_LT(answered, 1000ms);

    // Nothing at all: the total time-out ends it.
    const auto silent = timed([&] { EXPECT_EQ(port.read(buffer, sizeof buffer, true), 0u); });
    EXPECT_GE(silent, 1400ms);
    EXPECT_LT(silent, 2500ms);

    // A trickle that never pauses for the interval is cut by the total.
    ASSERT_TRUE(port.setReadTimeouts(200, 0, 400));
    // Shared by both threads, hence atomic. It must be cleared before the join, or the trickle
    // would never stop and the join never return.
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling.load()) {
            terminal.send("x");
            std::this_thread::sleep_for(30ms);
        }
    });
    const auto cut = timed([&] { count = port.read(buffer, sizeof buffer, true); });
    trickling.store(false);
    trickle.join();
    // At one byte per 30 ms, a read cut at 400 ms collects about 13 bytes. The wide bounds of 3
    // and 40 allow for a slow machine.
    EXPECT_GT(count, 3u);
    EXPECT_LT(count, 40u);
    EXPECT_GE(cut, 390ms);
    EXPECT_LT(cut, 1000ms);
    EXPECT_EQ(port.lastError(), 0u) << "a time-out is no error";
}

TEST(SerialPort, aHandsetThatStopsTakingDataEndsTheWriteWithIoPending)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    ASSERT_TRUE(port.setFlowControl(SerialPort::kFlowXonXoff, 2048, 512, 17, 19));
    // The limit is 10 ms for each byte plus 300 ms, so the stalled write of five bytes gives up
    // after 5 * 10 + 300 = 350 ms. The check below leaves 10 ms of slack.
    ASSERT_TRUE(port.setWriteTimeouts(10, 300));
    // The line takes the flow characters in order: once the mark after one has arrived, the
    // port has obeyed it.
    char mark = 0;
    const auto markArrived = [&] { return port.read(&mark, 1, false) == 1; };
    terminal.send("\x13!"); // XOFF
    ASSERT_TRUE(eventually(markArrived, 1000ms));
    const auto stalled = timed([&] { EXPECT_EQ(port.write("ate0\r", 5), 0u); });
    EXPECT_EQ(port.lastError(), SerialPort::kErrorIoPending);
    EXPECT_GE(stalled, 340ms);
    EXPECT_LT(stalled, 1000ms);

    terminal.send("\x11!"); // XON
    ASSERT_TRUE(eventually(markArrived, 1000ms));
    EXPECT_EQ(port.write("ate0\r", 5), 5u);
    // Receiving the command once, not twice, shows that the write which timed out left none of its
    // bytes queued for the moment the line resumed.
    EXPECT_EQ(terminal.receive(), "ate0\r");
}

TEST(SerialPort, aHangUpEndsAWaitingReadAndFailsWrites)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    ASSERT_TRUE(port.setReadTimeouts(200, 0, 5000));
    ASSERT_TRUE(port.setWriteTimeouts(10, 1000));
    std::thread handset([&] {
        terminal.send(" 82,40,");
        std::this_thread::sleep_for(50ms); // the hang-up comes while the read waits for more
        terminal.hangUp();
    });
    char buffer[2000];
    std::size_t count = 0;
    const auto elapsed = timed([&] { count = port.read(buffer, sizeof buffer, true); });
    // The join comes first because the thread changes the terminal's descriptor, which the
    // destructor reads later.
    handset.join();
    // Bytes that came before the hang-up are still delivered, and the read ends far below its 5000
    // ms total. The next read finds a dead line and has to return early as well.
    EXPECT_EQ(std::string(buffer, count), " 82,40,");
    EXPECT_LT(elapsed, 1000ms);
    EXPECT_LT(timed([&] { EXPECT_EQ(port.read(buffer, sizeof buffer, true), 0u); }), 1000ms);
    EXPECT_EQ(port.write("ate0\r", 5), 0u);
    EXPECT_EQ(port.lastError(), SerialPort::kErrorDeviceIo);
}

TEST(SerialPort, configurationReachesTheLine)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    // 123456 is no standard rate, so finding it unchanged in both directions shows that the port
    // does not round to a predefined one.
    ASSERT_TRUE(port.setBaudRate(123456));
    EXPECT_EQ(terminal.settings().c_ospeed, 123456u);
    EXPECT_EQ(terminal.settings().c_ispeed, 123456u);
    ASSERT_TRUE(port.setBaudRate(115200));
    EXPECT_EQ(terminal.settings().c_ospeed, 115200u);

    // A pseudo-terminal always keeps 8 data bits and no parity generation (CSIZE, PARENB);
    // the other bits of the format reach it.
    struct Format {
        int parity, byteSize, stopBits;
        // The defaults let the list of bad formats below name just the three numbers passed to the
        // port.
        tcflag_t parityFlags = 0;
        bool twoStopBits = false;
    };
    // Parity 1 sets PARODD, 3 adds CMSPAR to it and 4 sets CMSPAR alone. Parity 0 and 2 look the
    // same here, since PARENB, which would tell them apart, is not visible. Stop bit codes 1 and 2
    // both set CSTOPB; 0 leaves it clear.
    for (const Format& format :
         {Format{0, 8, 0, 0, false}, Format{1, 7, 2, PARODD, true}, Format{2, 8, 0, 0, false},
          Format{3, 6, 0, PARODD | CMSPAR, false}, Format{4, 5, 1, CMSPAR, true}}) {
        ASSERT_TRUE(port.setLineFormat(format.parity, format.byteSize, format.stopBits));
        const termios2 line = terminal.settings();
        EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), format.parityFlags) << format.parity;
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, format.twoStopBits);
        EXPECT_NE(line.c_iflag & INPCK, 0u) << "parity checking is on even without parity";
    }
    // Each entry has one value just outside its range: parity ends at 4, the byte size runs from 5
    // to 8 and the stop bit code ends at 2.
    for (const Format& bad : {Format{5, 8, 0}, Format{0, 9, 0}, Format{0, 4, 0}, Format{0, 8, 3}}) {
        EXPECT_FALSE(port.setLineFormat(bad.parity, bad.byteSize, bad.stopBits));
        EXPECT_EQ(port.lastError(), std::uint32_t(EINVAL));
    }
    EXPECT_FALSE(port.setBaudRate(0)) << "rate 0 would hang the line up";
    // The refused rate must leave the earlier one in force.
    EXPECT_EQ(terminal.settings().c_ospeed, 115200u);

    ASSERT_TRUE(port.setFlowControl(SerialPort::kFlowXonXoff, 2048, 512, 17, 19));
    termios2 line = terminal.settings();
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(line.c_cc[VSTART], 17);
    EXPECT_EQ(line.c_cc[VSTOP], 19);
    // Choosing one kind of flow control has to switch the other off; 0 below then clears CRTSCTS
    // again.
    ASSERT_TRUE(port.setFlowControl(SerialPort::kFlowCtsRts, 2048, 512, 17, 19));
    line = terminal.settings();
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
    ASSERT_TRUE(port.setFlowControl(0, 2048, 512, 17, 19));
    EXPECT_EQ(terminal.settings().c_cflag & CRTSCTS, 0u);
    // The refused formats above had set EINVAL, so a 0 here shows that later successful calls
    // clear the error.
    EXPECT_EQ(port.lastError(), 0u);
}

TEST(SerialPort, purgeDropsWhatHasArrived)
{
    PseudoTerminal terminal;
    SerialPort port(terminal.path());
    const std::string stale = "stale answer\r\nOK\r\n";
    terminal.send(stale);
    // The stale bytes must be in the input queue before the purge, otherwise they could arrive
    // after it and be read as new.
    ASSERT_TRUE(eventually([&] { return port.bytesWaiting() == stale.size(); }, 1000ms));
    ASSERT_TRUE(port.purge(SerialPort::kPurgeTxAbort | SerialPort::kPurgeRxAbort | SerialPort::kPurgeTxClear |
                           SerialPort::kPurgeRxClear));
    char buffer[64];
    EXPECT_EQ(port.read(buffer, sizeof buffer, false), 0u);
    terminal.send("new");
    ASSERT_TRUE(eventually([&] { return port.bytesWaiting() == 3; }, 1000ms));
    // Exactly three bytes means that none of the stale answer is left and that reception still
    // works after the purge.
    EXPECT_EQ(port.read(buffer, sizeof buffer, false), 3u);
}

} // namespace
