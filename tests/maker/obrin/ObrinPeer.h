/*
 * Starts a server program as a child process and talks to it over named message queues the way a
 * viewer does, so that tests can check the bytes on the wire. ObrinProcess spawns the child
 * through ChildProgram and waits for its queue. TestViewer then creates a control queue for
 * requests and replies and a data queue for traces. Bytes from the data queue go through
 * readBinaryTrace or readTextRecord, which check the layout by hand and give a ReceivedTrace for
 * either encoding. The order is waitReady, the viewer, ready, handshake, then requests, with each
 * acknowledgement read before the next control message.
 */
#pragma once

#include "maker/tavra/tavra.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A program of ours run as a child process: started with its arguments (and extra
// environment entries), stopped with a signal, its end waited for with a bound.
class ChildProgram {
  public:
    ChildProgram(const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment = {},
                 const std::string& errorFile = "/dev/null")
    {
        // Owned copies, because argv needs writable char pointers that stay valid until
        // posix_spawn returns. The path itself becomes argv[0].
        std::vector<std::string> words{path};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The extra entries go in front of the inherited ones, so a lookup that scans from the
        // start meets the test's value first when a name occurs twice.
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        // Pointers are gathered after the list is complete; a later emplace_back could move the
        // strings and leave them dangling.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Truncated at each start, so the file holds the messages of this child alone.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number and may leave pid_ undefined on failure. Zero then
        // stands for "no child" in the destructor and in waitReady.
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProgram()
    {
        // A child that was already reaped must not be signalled, since its pid may belong to
        // another process by then. SIGKILL cannot be caught, so the blocking wait that follows
        // comes to an end and leaves no zombie.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Needs a child that was started and not yet reaped: with pid 0, kill would address the test's
    // own process group.
    void signal(int number) { kill(pid_, number); }

    // The wait status once the child ended within the time; nothing while it still runs.
    std::optional<int> waitForEnd(std::chrono::milliseconds limit)
    {
        // The child can be reaped once; a second waitpid would give -1 instead of the pid. ended_
        // therefore skips the call, and later calls return the stored status.
        ended_ = ended_ || eventually([this] { return waitpid(pid_, &status_, WNOHANG) == pid_; }, limit);
        return ended_ ? std::optional<int>(status_) : std::nullopt;
    }

  private:
    pid_t pid_ = 0;
    int status_ = 0;
    bool ended_ = false;
};

// False for a missing status and for a child ended by a signal, so a crash does not pass as an
// exit code.
inline bool exitedWith(std::optional<int> status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// True once a live queue of that name exists, false when none came within the limit.
inline bool waitForQueue(const std::string& name, std::chrono::milliseconds limit)
{
    return eventually(
        [&name] {
            // A positive handle means the queue exists. It is closed at once, so repeated polling
            // does not pile up handles.
            const int handle = q_open(name.c_str());
            if (handle > 0)
                q_close(handle);
            return handle > 0;
        },
        limit);
}

// Probes once without waiting, so use it when the queue's fate is settled, for example after the
// server process has ended.
inline bool queueExists(const std::string& name)
{
    const int handle = q_open(name.c_str());
    if (handle > 0)
        q_close(handle);
    return handle > 0;
}

// Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678, as the loop shifts in the
// highest byte first. The caller must make sure that offset + 3 lies inside the vector.
inline std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

// A message received on one of the test viewer's queues, copied out of the buffer.
struct ReceivedMessage {
    std::uint16_t opcode = 0;
    std::string sender;
    std::string receiver;
    std::vector<std::uint8_t> payload;
    std::uint32_t timeSeconds = 0;

    // Little-endian as well: bytes 02 01 give 0x0102. There is no range check, so test the payload
    // size first, as expectAck does.
    std::uint16_t u16(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(payload[offset] | payload[offset + 1] << 8);
    }
};

// A trace as a viewer takes it off the data queue, in either encoding.
struct ReceivedTrace {
    std::uint32_t opc = 0;
    std::string sender;
    std::string data; // textLength bytes, the NUL included where the server counts it
    // c_str() ends the copy at the first NUL, so the counted terminator drops out of comparisons.
    std::string text() const { return std::string(data.c_str()); }
};

// Independent readers of the two encodings; nothing when the bytes do not hold a whole trace.
inline std::optional<ReceivedTrace> readBinaryTrace(const std::vector<std::uint8_t>& bytes)
{
    // The fixed header is 24 bytes; without this check the reads at offsets 4 and 16 could leave
    // the buffer.
    if (bytes.size() < 24)
        return std::nullopt;
    // total counts header and text in bytes, trailer is the same rounded up to words, and 8 more
    // words follow. Ten text bytes give total 34, trailer 9 and (9 + 8) * 4 = 68 bytes in all.
    const std::uint32_t total = wordAt(bytes, 4);
    const std::uint32_t trailer = wordAt(bytes, 16);
    // A total below 24 would make total - 24 wrap around to a huge length.
    if (total < 24 || trailer != (total + 3) / 4 ||
        (static_cast<std::size_t>(trailer) + 8) * 4 != bytes.size())
        return std::nullopt;
    ReceivedTrace trace;
    trace.opc = wordAt(bytes, 0);
    trace.data.assign(reinterpret_cast<const char*>(bytes.data()) + 24, total - 24);
    // The name starts two words into the trailer and fills up to 8 bytes. strnlen is needed
    // because a name of full length has no NUL.
    const char* sender = reinterpret_cast<const char*>(bytes.data()) + (trailer + 2) * 4;
    trace.sender.assign(sender, strnlen(sender, 8));
    return trace;
}

// Reads exactly four digits, so "0025" gives 37. The characters are checked first because stoul
// would accept blanks, signs and trailing rubbish. Four digits reach 0xFFFF at most, which leaves
// 0xFFFFFFFF free to mean "not hex".
inline unsigned hexField(const std::uint8_t* digits)
{
    const std::string text(reinterpret_cast<const char*>(digits), 4);
    if (text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        return 0xFFFFFFFF;
    return static_cast<unsigned>(std::stoul(text, nullptr, 16));
}

inline std::optional<ReceivedTrace> readTextRecord(const ReceivedMessage& message)
{
    const auto& p = message.payload;
    // 17 bytes are the shortest record: a kind letter, four filler bytes, four length digits and
    // an 8-byte name field.
    if (message.opcode != pco::kTrace || p.size() < 17)
        return std::nullopt;
    const unsigned length = hexField(p.data() + 5);
    const bool primitive = p[0] == 'P';
    // Bytes between the length digits and the data: the name field, and for a P record four opcode
    // digits more.
    const unsigned head = primitive ? 12 : 8;
    // The length counts from byte 9, so "0025" (37) belongs to a payload of 46 bytes. Requiring
    // length >= head also proves that a P record has at least 21 bytes, which the opcode read at
    // 17 relies on.
    if ((p[0] != 'T' && !primitive) || length == 0xFFFFFFFF || length < head || length + 9 != p.size())
        return std::nullopt;
    ReceivedTrace trace;
    trace.opc = primitive ? hexField(p.data() + 17) : 0;
    // The name takes the first five bytes of its field; the three after it are filler and must
    // stay out.
    trace.sender.assign(reinterpret_cast<const char*>(p.data()) + 9,
                        strnlen(reinterpret_cast<const char*>(p.data()) + 9, 5));
    trace.data.assign(reinterpret_cast<const char*>(p.data()) + 9 + head, length - head);
    return trace;
}

// The viewer side of the protocol, written with the queue library and the message functions
// only: a control queue (the sender of every request) and a data queue.
class TestViewer {
  public:
    // Fixed queue names, so two viewers alive at the same time would compete for the same queues.
    static constexpr const char* kControl = "TVc";
    static constexpr const char* kData = "TVd";
    // The largest size that still fits the 16-bit length handed to parseMessage in readTrace.
    static constexpr int kDataMessageBytes = 65535;

    explicit TestViewer(std::string server = pco::kDefaultServerQueue) : server_(std::move(server))
    {
        control_ = q_create(kControl, 100, 512);
        data_ = q_create(kData, 1000, kDataMessageBytes);
    }
    // Deletes the queues that were really created, which frees the names for the next viewer.
    ~TestViewer()
    {
        if (control_ > 0)
            q_delete(control_);
        if (data_ > 0)
            q_delete(data_);
    }
    TestViewer(const TestViewer&) = delete;
    TestViewer& operator=(const TestViewer&) = delete;

    // The constructor cannot report a failed queue, so ask here before the first request.
    bool ready() const { return control_ > 0 && data_ > 0; }

    // Names the control queue as sender, which is where replies are then read. The payload must
    // stay below 65536 bytes, because its size is narrowed to 16 bits.
    int send(std::uint16_t opcode, const std::string& payload = {})
    {
        return sendMessage(payload.data(), static_cast<std::uint16_t>(payload.size()), opcode, kControl,
                           server_.c_str());
    }
    // Two NUL-terminated strings in a row: "RR" and "AB" become RR\0AB\0. The explicit
    // one-character strings put the NULs into the payload.
    int sendPrimitive(const std::string& entity, const std::string& text)
    {
        return send(pco::kSendPrim, entity + std::string(1, '\0') + text + std::string(1, '\0'));
    }

    // Nothing means that no message came. Bytes that do not parse come back with opcode 0xFFFF, so
    // a caller can tell a broken message from silence.
    std::optional<ReceivedMessage> readControl(int timeoutMs = 5000)
    {
        const auto bytes = readRaw(control_, 512, timeoutMs);
        if (!bytes)
            return std::nullopt;
        PcoMessage message;
        if (parseMessage(&message, bytes->data(), static_cast<std::uint16_t>(bytes->size())) != 0)
            return ReceivedMessage{0xFFFF, {}, {}, {}, 0};
        return ReceivedMessage{
            message.opcode, message.sender, message.receiver,
            std::vector<std::uint8_t>(message.payload, message.payload + message.payloadLength),
            message.timeSeconds};
    }
    std::optional<std::vector<std::uint8_t>> readData(int timeoutMs = 5000)
    {
        return readRaw(data_, kDataMessageBytes, timeoutMs);
    }

    // Connect, expect the state, start viewing, expect the acknowledgement.
    void handshake(int expectedState)
    {
        // The payload names the data queue, NUL included. A failing ASSERT leaves this method but
        // not the test that called it.
        ASSERT_EQ(send(pco::kConnect, std::string(kData) + '\0'), 0);
        const auto state = readControl();
        ASSERT_TRUE(state);
        ASSERT_EQ(state->opcode, pco::kServerState);
        ASSERT_EQ(state->payload.size(), 1u);
        ASSERT_EQ(state->payload[0], expectedState);
        ASSERT_EQ(send(pco::kViewStart, std::string(1, '\0')), 0);
        expectAck(pco::kViewStart);
    }

    // Takes the next control message, whatever it is, and expects a two-byte payload repeating the
    // acknowledged opcode. An unread acknowledgement would therefore be mistaken for the answer to
    // a later request.
    void expectAck(std::uint16_t opcode)
    {
        const auto ack = readControl();
        ASSERT_TRUE(ack);
        ASSERT_EQ(ack->opcode, pco::kAck);
        ASSERT_EQ(ack->payload.size(), 2u);
        EXPECT_EQ(ack->u16(0), opcode);
    }

    // The next trace on the data queue in the given state's encoding.
    std::optional<ReceivedTrace> readTrace(int state, int timeoutMs = 5000)
    {
        const auto bytes = readData(timeoutMs);
        if (!bytes)
            return std::nullopt;
        // A binary trace is the whole queue message, while a text record is the payload of an
        // ordinary message and has to be unwrapped first. Both a timeout and a bad layout end as
        // nothing.
        if (state == pco::kBinaryProtocol)
            return readBinaryTrace(*bytes);
        PcoMessage message;
        if (parseMessage(&message, bytes->data(), static_cast<std::uint16_t>(bytes->size())) != 0)
            return std::nullopt;
        ReceivedMessage received{
            message.opcode, message.sender, message.receiver,
            std::vector<std::uint8_t>(message.payload, message.payload + message.payloadLength),
            message.timeSeconds};
        return readTextRecord(received);
    }

  private:
    static std::optional<std::vector<std::uint8_t>> readRaw(int queue, int size, int timeoutMs)
    {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        const int length = q_read(queue, buffer.data(), size, timeoutMs, 0);
        // Timeout, error and a message of no bytes all count as nothing received.
        if (length <= 0)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

    std::string server_;
    int control_ = -1;
    int data_ = -1;
};

// The server under test with its arguments; waits for its queue.
class ObrinProcess {
  public:
    // The child is spawned in the initialiser list and may not have its queue yet when the
    // constructor returns, hence waitReady.
    explicit ObrinProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {},
                          const std::string& queue = pco::kDefaultServerQueue)
        : program_(OBRIN_PROGRAM, arguments, environment, errorFile()), queue_(queue)
    {
    }
    // Runs before program_ is destroyed, so the file may go while a living child still has it
    // open; POSIX allows that.
    ~ObrinProcess() { std::remove(errorFile().c_str()); }
    ObrinProcess(const ObrinProcess&) = delete;
    ObrinProcess& operator=(const ObrinProcess&) = delete;

    // False, with what the server said on its error output, when its queue did not appear.
    bool waitReady()
    {
        // A failed spawn leaves pid 0 and skips the 20 second wait.
        if (program_.pid() > 0 && waitForQueue(queue_, std::chrono::seconds(20)))
            return true;
        // Asks for the present condition without more waiting. The number printed below is the raw
        // wait status, so exit code 1 commonly shows as 256.
        const auto status = program_.waitForEnd(std::chrono::milliseconds(0));
        std::ifstream errors(errorFile());
        std::string line;
        while (std::getline(errors, line))
            ADD_FAILURE() << "obrin: " << line;
        ADD_FAILURE() << "no queue " << queue_
                      << (status ? ", the server ended with status " + std::to_string(*status)
                                 : ", the server runs");
        return false;
    }
    ChildProgram& program() { return program_; }
    static std::string errorFile()
    {
        // The pid keeps parallel test processes apart. Servers started by the same process share
        // the file, so run them one after another.
        return testing::TempDir() + "obrin-" + std::to_string(getpid()) + ".err";
    }

  private:
    ChildProgram program_;
    std::string queue_;
};
