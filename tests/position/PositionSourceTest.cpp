// The position source against a gpsd of the test's own (a loopback listener that speaks what the
// case needs) and against the real gpsd that gpsfake starts: the items of each report, the
// watch command, dropped lines, and "GPS lost" / "GPS back" around a gpsd that goes and
// returns.
#include "position/PositionSource.h"

#include "position/PositionItemBuilder.h"
#include "tests/support/Eventually.h"
#include "tests/support/GpsdRoute.h"
#include "tests/support/WatchingChannel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A gpsd stand-in on a loopback port: takes one client at a time, keeps what it sent, and
// sends it the lines the test hands over. The port stays the same when it is closed and
// listened on again.
class FakeGpsd {
  public:
    // Port 0 lets the kernel choose a free port, which port() then returns. A test that needs gpsd
    // to appear later on a known port passes that port instead.
    explicit FakeGpsd(int port = 0) { listenOn(port); }
    ~FakeGpsd() { close(); }

    int port() const { return port_; }

    // Waits for the source to connect; false when it did not within the bound.
    bool accept(std::chrono::milliseconds bound = 10s)
    {
        // Polling the listener first bounds the wait; accept4 alone would block for good if the
        // source did not connect.
        pollfd watched{listener_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(bound.count())) <= 0)
            return false;
        // The new descriptor replaces client_, so an earlier client has to be dropped before the
        // next accept.
        client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }

    // What the client sent up to the first line end, waiting at most the bound.
    std::string receivedLine(std::chrono::milliseconds bound = 10s)
    {
        // The text may hold more than the first line, since a read takes up to 256 bytes whatever
        // they contain. When the deadline passes or the client closes, what has arrived so far is
        // returned, possibly nothing, so the caller's comparison fails instead of hanging.
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{client_, POLLIN, 0};
            // Short waits of 100 ms let the loop look at the deadline again, so the bound can be
            // overrun by about one such wait.
            if (::poll(&watched, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(client_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Returns nothing because ASSERT_GT can only be used in a void function. A failed send ends
    // this function but not the test that called it.
    void send(const std::string& bytes)
    {
        std::string_view left = bytes;
        while (!left.empty()) {
            // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // write to a closed connection into an error, where SIGPIPE would otherwise end the
            // whole test program.
            const ssize_t sent = ::send(client_, left.data(), left.size(), MSG_NOSIGNAL);
            ASSERT_GT(sent, 0);
            left.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    void dropClient()
    {
        if (client_ >= 0)
            ::close(client_);
        // The -1 makes a second call harmless, so a test can drop the client itself and leave the
        // rest to the destructor. The listener stays open, and the source can connect again.
        client_ = -1;
    }

    void close()
    {
        dropClient();
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
    }

    void listenOn(int port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Lets the port be bound again while connections of an earlier listener are still in
        // TIME_WAIT; without it, listening again on the same port could fail.
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: bind fixes the port, listen makes it reachable, and getsockname then
        // reads back the number, which for port 0 is known only after the bind. A failure at one
        // step skips the others and leaves port_ as it was.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on port " << port;
            return;
        }
        port_ = ntohs(address.sin_port);
    }

  private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

constexpr const char* kVersion =
    R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})"
    "\n";
// The values are chosen to show rounding on the way to the items: latitude 52.520000049 becomes
// 52.52 at seven decimals, and 5.14444 m/s times 3.6 is 18.519984, written as 18.5. The altitude
// item has to come from altMSL, 34.04, and not from alt.
constexpr const char* kFix3d =
    R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2026-06-01T10:00:01.000Z",)"
    R"("lat":52.520000049,"lon":13.405,"altMSL":34.04,"alt":81.2,"eph":4.25,"speed":5.14444,)"
    R"("track":90.0})"
    "\n";
// uSat says 8 while the satellites array is empty, so the expected 8 shows that uSat wins over
// counting the array.
constexpr const char* kSky = R"({"class":"SKY","device":"/dev/ttyACM0","uSat":8,"satellites":[]})"
                             "\n";
// Holds a latitude in spite of mode 1, to show that the mode decides whether the position is
// blanked.
constexpr const char* kNoFix = R"({"class":"TPV","mode":1,"time":"2026-06-01T10:00:02.000Z","lat":1.5})"
                               "\n";

GpsdServerAddress loopback(int port)
{
    return GpsdServerAddress{"127.0.0.1", std::to_string(port)};
}

using gpsd_route::unusedPort;

class PositionSourceTest : public testing::Test {
  protected:
    void startSource(int port)
    {
        source_ = std::make_unique<PositionSource>(loopback(port), channel_);
        source_->start();
    }
    // The text "(never)" keeps an item that was not delivered apart from one that was delivered
    // blank.
    std::string value(const char* id) const { return channel_.value(id).value_or("(never)"); }
    std::string lost(int port) const { return "GPS lost: 127.0.0.1:" + std::to_string(port); }
    std::string back(int port) const { return "GPS back: 127.0.0.1:" + std::to_string(port); }
    bool allBlank() const
    {
        // An item that was never delivered counts as not blank, so this is true only once a blank
        // has arrived for each id.
        for (const char* id : PositionItemBuilder::kAllIds) {
            if (channel_.value(id).value_or("(never)") != "")
                return false;
        }
        return true;
    }

    // Declared before source_ because members are destroyed in reverse order: the source, which
    // was given this channel, goes first.
    WatchingChannel channel_;
    std::unique_ptr<PositionSource> source_;
};

TEST_F(PositionSourceTest, AsksForJsonReportsAndDeliversTheItemsOfEachReport)
{
    FakeGpsd gpsd;
    startSource(gpsd.port());
    ASSERT_TRUE(gpsd.accept());
    // The exact text matters, line end included, because gpsd reads its commands as lines.
    EXPECT_EQ(gpsd.receivedLine(), "?WATCH={\"enable\":true,\"json\":true}\n");
    gpsd.send(std::string(kVersion) + kFix3d + kSky);
    // The SKY line is the last one sent, so once its item has arrived the fix before it has been
    // handled too, and the checks below need no waiting of their own.
    ASSERT_TRUE(eventually([&] { return channel_.hasValue("gps.sats_used"); }));
    EXPECT_EQ(value("gps.fix"), "3D");
    EXPECT_EQ(value("gps.lat"), "52.52");
    EXPECT_EQ(value("gps.lon"), "13.405");
    EXPECT_EQ(value("gps.alt_m"), "34");
    EXPECT_EQ(value("gps.speed_kmh"), "18.5");
    EXPECT_EQ(value("gps.track_deg"), "90");
    EXPECT_EQ(value("gps.eph_m"), "4.3");
    EXPECT_EQ(value("gps.time"), "2026-06-01T10:00:01.000Z");
    EXPECT_EQ(value("gps.sats_used"), "8");

    gpsd.send(kNoFix);
    ASSERT_TRUE(eventually([&] { return value("gps.fix") == "no fix"; }));
    EXPECT_EQ(value("gps.lat"), "") << "no fix blanks the position whatever the report holds";
    EXPECT_EQ(value("gps.time"), "2026-06-01T10:00:02.000Z");
    // A TPV report does not touch the satellite count, so the 8 from the earlier SKY report stays.
    EXPECT_EQ(value("gps.sats_used"), "8");
    EXPECT_TRUE(channel_.history().empty())
        << "a source that reports from the start is neither lost nor back";
    EXPECT_EQ(channel_.updates(), 0) << "positions never end the backend's update";
}

TEST_F(PositionSourceTest, DropsMalformedAndOverlongLinesWithADebugLogLineAndReadsOn)
{
    FakeGpsd gpsd;
    startSource(gpsd.port());
    ASSERT_TRUE(gpsd.accept());
    gpsd.receivedLine();
    // A line of 100 KiB sent in pieces, as a peer without line ends would send it.
    gpsd.send("{\"class\":\"TPV\",\"mode\":3,\"lat\":\n");
    // 100 pieces of 1024 bytes make 102400 bytes without a line end, well past the limit of 65536.
    // The line end sent afterwards closes the discarded line, so the next one is read from its
    // start.
    for (int piece = 0; piece < 100; ++piece)
        gpsd.send(std::string(1024, 'x'));
    // "[1,2]" is valid JSON but not an object, which has to give a different note than the
    // truncated line. The fix comes last: its arrival shows that reading went on and that the
    // notes for the lines before it can be checked.
    gpsd.send(std::string("\n") + "[1,2]\n" + kFix3d);
    ASSERT_TRUE(eventually([&] { return value("gps.lat") == "52.52"; }));
    const std::vector<std::string> notes = channel_.debugLog();
    // One note for each dropped line, in the order sent. The size is asserted because the lines
    // below index into the vector.
    ASSERT_EQ(notes.size(), 3u) << testing::PrintToString(notes);
    const std::string prefix = "gpsd 127.0.0.1:" + std::to_string(gpsd.port()) + ": ";
    EXPECT_TRUE(notes[0].starts_with(prefix + "line dropped: not JSON")) << notes[0];
    EXPECT_EQ(notes[1], prefix + "gpsd line longer than 65536 bytes discarded");
    EXPECT_EQ(notes[2], prefix + "line dropped: not a JSON object");
    EXPECT_EQ(channel_.deliveries("gps.fix"), 1) << "dropped lines deliver nothing";
}

TEST_F(PositionSourceTest, NoGpsdAtTheStartIsLostOnceAndBackWithTheFirstReportNotTheConnection)
{
    const int port = unusedPort();
    startSource(port);
    ASSERT_TRUE(eventually([&] { return !channel_.history().empty(); }));
    EXPECT_EQ(channel_.history(), std::vector<std::string>{lost(port)});
    EXPECT_TRUE(allBlank());

    // gpsd comes, without a receiver: it answers the watch but reports nothing.
    FakeGpsd gpsd(port);
    ASSERT_TRUE(gpsd.accept()) << "the source tries again within 2 s";
    gpsd.receivedLine();
    gpsd.send(kVersion);
    // A fixed wait, because the check is that nothing happens; there is no event to wait for.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(channel_.historyCount(back(port)), 0) << "connecting is not coming back";
    // It goes and comes again: still lost, and no second "lost" line.
    gpsd.dropClient();
    // The source has to connect a second time on its own, without having seen a report in between.
    // The history comparison further down then shows one lost line in spite of two failures.
    ASSERT_TRUE(gpsd.accept());
    gpsd.receivedLine();
    gpsd.send(kFix3d);
    ASSERT_TRUE(eventually([&] { return channel_.historyCount(back(port)) == 1; }));
    EXPECT_EQ(channel_.history(), (std::vector<std::string>{lost(port), back(port)}));
    EXPECT_EQ(value("gps.fix"), "3D");
}

TEST_F(PositionSourceTest, StopEndsTheSourceWhileItWaitsOnASilentGpsd)
{
    FakeGpsd gpsd;
    startSource(gpsd.port());
    ASSERT_TRUE(gpsd.accept());
    source_->stop();
    // Taken after stop returned; the same size 100 ms later shows that nothing was still being
    // written behind it.
    const std::size_t linesAtStop = channel_.history().size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(channel_.history().size(), linesAtStop);
    EXPECT_EQ(channel_.history(), std::vector<std::string>{}) << "a stop is no loss";
}

TEST_F(PositionSourceTest, RealGpsdGivesTheRoutesFixesAndIsLostAndBackWhenItStopsAndStartsAgain)
{
    using gpsd_route::GpsfakeRun;
    if (!gpsd_route::installed())
        GTEST_SKIP() << "gpsfake or gpsd is not installed (Debian packages gpsd-clients and gpsd)";
    const std::string route = gpsd_route::write("position-source", 10);
    const int port = unusedPort();
    auto gpsfake = std::make_unique<GpsfakeRun>(route, port);
    ASSERT_TRUE(gpsfake->started());
    // Waits for gpsd itself before the source starts. A source that came too early would log a
    // loss, and the check for an empty history below would fail.
    ASSERT_TRUE(gpsd_route::listening(port));
    startSource(port);
    // Each fix as the route has it: 0.001' of latitude a second, 52.52 + n / 60000 degrees. The
    // report that answers the watch repeats gpsd's last state without its time and speed; the
    // fixes that follow carry them.
    ASSERT_TRUE(eventually([&] { return value("gps.lat") == "52.5200333"; }, 20s));
    EXPECT_EQ(value("gps.lon"), "13.405");
    EXPECT_TRUE(value("gps.fix") == "2D" || value("gps.fix") == "3D") << value("gps.fix");
    // Waited for rather than checked at once, because the latitude may come from the report that
    // answers the watch, which carries neither speed nor time.
    EXPECT_TRUE(eventually([&] { return value("gps.speed_kmh") == "18.5"; }));
    EXPECT_TRUE(eventually([&] { return value("gps.time").starts_with("2026-06-01T10:00:0"); }))
        << value("gps.time");
    EXPECT_EQ(channel_.history(), std::vector<std::string>{});
    const int lostBefore = 0;
    const int backBefore = 0;

    gpsfake->stop();
    ASSERT_TRUE(eventually([&] { return channel_.historyCount(lost(port)) == lostBefore + 1; }));
    EXPECT_TRUE(allBlank()) << "a lost gpsd blanks every gps item";

    // The new run is constructed before the assignment destroys the old one, so the old one must
    // have been stopped by now for both to use the same port.
    gpsfake = std::make_unique<GpsfakeRun>(route, port);
    ASSERT_TRUE(gpsfake->started());
    ASSERT_TRUE(eventually([&] { return channel_.historyCount(back(port)) == backBefore + 1; }, 20s));
    ASSERT_TRUE(eventually([&] { return value("gps.lat").starts_with("52.52"); }, 20s));
    // Attempts fail repeatedly while gpsd is away, yet the loss is logged once for the whole gap.
    EXPECT_EQ(channel_.historyCount(lost(port)), lostBefore + 1) << "retries every 2 s write no more lines";
    source_->stop();
    gpsfake->stop();
    std::filesystem::remove(route);
}

TEST(GpsdServerAddressTest, ReadsTheSettingAsHostAndPort)
{
    struct Case {
        const char* setting;
        std::optional<GpsdServerAddress> expected;
        const char* text;
    };
    // A missing port becomes 2947, and blanks around the setting are trimmed while a blank inside
    // it is refused. An IPv6 address needs brackets, as "::1:2947" does not show where the address
    // ends; the brackets are left out of the host and put back by text(). Ports run from 1 to
    // 65535, so 0 and 65536 give no address.
    const Case cases[] = {
        {"localhost:2947", GpsdServerAddress{"localhost", "2947"}, "localhost:2947"},
        {"  gps.local:3000 \n", GpsdServerAddress{"gps.local", "3000"}, "gps.local:3000"},
        {"10.0.0.7", GpsdServerAddress{"10.0.0.7", "2947"}, "10.0.0.7:2947"},
        {"[::1]:2948", GpsdServerAddress{"::1", "2948"}, "[::1]:2948"},
        {"[fe80::1]", GpsdServerAddress{"fe80::1", "2947"}, "[fe80::1]:2947"},
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {":2947", std::nullopt, ""},
        {"host:", std::nullopt, ""},
        {"host:0", std::nullopt, ""},
        {"host:65536", std::nullopt, ""},
        {"host:29x7", std::nullopt, ""},
        {"::1:2947", std::nullopt, ""},
        {"[::1]2947", std::nullopt, ""},
        {"my host:2947", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<GpsdServerAddress> parsed = GpsdServerAddress::parse(c.setting);
        EXPECT_EQ(parsed, c.expected) << "\"" << c.setting << "\"";
        if (parsed) {
            EXPECT_EQ(parsed->text(), c.text);
        }
    }
}

} // namespace
