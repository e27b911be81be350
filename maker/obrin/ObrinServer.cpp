/*
 * Runs the trace server around one message queue. After an optional delay, run creates the queue
 * and stays in serve, where a read either brings a request for handle or times out when timed work
 * is due; runTimedWork then sends reloads, late state answers and the rate flood. Answers go to
 * the request's sender through reply, while traces from the simulated stack go out through
 * clients_. An exit request, a stop or a failed read ends the loop, and finish then notifies the
 * viewers and deletes the queue if a stop has not done so.
 */
#include "maker/obrin/ObrinServer.h"

#include "maker/tavra/tavra.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"

#include <algorithm>
#include <optional>
#include <vector>

// Members are initialised in their declared order, so codebook_ already owns the table when stack_
// takes a plain pointer to it, and queueName_ is set before clients_ uses it. Reordering those
// fields in the header would break this.
ObrinServer::ObrinServer(const ObrinOptions& options, std::string queueName,
                         std::unique_ptr<Str2IndCodebook> codebook, std::FILE* log)
    : options_(options), queueName_(std::move(queueName)), codebook_(std::move(codebook)), log_(log),
      stack_(options.seed, codebook_.get(), options.compressEvery),
      clients_(queueName_, options.serverState, options.corruptEvery, options.dieAfter, log)
{
}

// The flag is set under the lock so that a thread in waitUnlessStopped cannot miss the wake-up
// between its test and its sleep. As it takes a mutex, call this from an ordinary thread, not from
// inside a signal handler.
void ObrinServer::requestStop()
{
    std::lock_guard guard(lock_);
    stopRequested_.store(true);
    if (queue_ > 0 && !queueDeleted_) {
        q_delete(queue_);
        queueDeleted_ = true;
    }
    stopped_.notify_all();
}

// False when a stop was requested while waiting.
bool ObrinServer::waitUnlessStopped(std::chrono::milliseconds delay)
{
    std::unique_lock guard(lock_);
    if (delay.count() < 0) {
        stopped_.wait(guard, [this] { return stopRequested_.load(); });
        return false;
    }
    // wait_for returns the predicate's last value, true meaning stopped, hence the negation. A
    // stop requested earlier returns without sleeping.
    return !stopped_.wait_for(guard, delay, [this] { return stopRequested_.load(); });
}

int ObrinServer::run()
{
    if (options_.startDelayMs > 0 && !waitUnlessStopped(std::chrono::milliseconds(options_.startDelayMs)))
        return 0;
    if (options_.noQueue) {
        if (log_ != nullptr)
            std::fprintf(log_, "obrin: running without a queue as told\n");
        waitUnlessStopped(std::chrono::milliseconds(-1));
        return 0;
    }
    const int queue = createQueue();
    // A stop that came first is a normal end with 0; a failed creation, -1, becomes the result 1.
    if (queue <= 0)
        return queue == 0 ? 0 : 1;
    serve(queue);
    finish();
    return 0;
}

// The queue's handle; 0 when a stop came first, -1 when it could not be created.
int ObrinServer::createQueue()
{
    // Created outside the lock, so a stop can slip in while queue_ is still 0 and find nothing to
    // delete. The test of stopRequested_ below catches that case and deletes the queue here.
    const int queue = q_create(queueName_.c_str(), kQueueEntries, kQueueMessageBytes);
    if (queue < 0) {
        std::fprintf(stderr, "obrin: cannot create the queue %s (%d)\n", queueName_.c_str(), queue);
        return -1;
    }
    std::lock_guard guard(lock_);
    queue_ = queue;
    if (stopRequested_.load()) {
        q_delete(queue_);
        queueDeleted_ = true;
        return 0;
    }
    return queue;
}

namespace {

// A rate flood is sent in batches this far apart, and catches up no further back than
// kFloodCatchUp, or kFloodCatchUpTraces at low rates, where a read that wakes a little late
// would otherwise skip traces.
constexpr std::chrono::milliseconds kFloodStep{1};
constexpr std::chrono::milliseconds kFloodCatchUp{2};
// Takes over below 5000 traces a second, where 2 ms hold fewer than 10 traces.
constexpr std::int64_t kFloodCatchUpTraces = 10;

} // namespace

// Turns the earliest due time into the limit of the next read, in milliseconds. Overdue work gives
// 0, and a running rate flood with a viewer keeps the limit to 1 ms at most.
int ObrinServer::readTimeout() const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point due) { next = next ? std::min(*next, due) : due; };
    if (options_.reloadEveryMs > 0)
        consider(nextReload_);
    for (const PendingState& pending : pendingStates_)
        consider(pending.due);
    // With nobody viewing there is nobody to flood; the next request wakes the server.
    if (floodRateRunning_ && clients_.anyViewing())
        consider(Clock::now() + kFloodStep);
    if (!next)
        return TAVRA_WAIT_FOREVER;
    // Rounded up: a step less than a millisecond away would otherwise read with no wait at
    // all, and the server would spin on its queue for the whole flood.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Runs the timed work after messages as well as after timeouts, so that a steady stream of
// requests cannot hold back reloads or the flood.
void ObrinServer::serve(int queue)
{
    nextReload_ = Clock::now() + std::chrono::milliseconds(options_.reloadEveryMs);
    std::vector<std::uint8_t> buffer(kQueueMessageBytes);
    while (!stopRequested_.load() && !exitRequested_) {
        const int length = q_read(queue, buffer.data(), kQueueMessageBytes, readTimeout(), 0);
        if (length > 0) {
            if (const auto request = ServerRequest::parse(buffer.data(), length))
                handle(*request);
            else if (log_ != nullptr)
                std::fprintf(log_, "obrin: ignored a message that is no request (%d bytes)\n", length);
        } else if (length != TAVRA_TIMEOUT) {
            // Deleted by a stop, or broken: a broken queue answers every read at once.
            if (!stopRequested_.load())
                std::fprintf(stderr, "obrin: reading the queue failed (%d)\n", length);
            return;
        }
        runTimedWork();
    }
}

void ObrinServer::runTimedWork()
{
    const auto now = Clock::now();
    if (options_.reloadEveryMs > 0 && now >= nextReload_) {
        clients_.notifyAll(pco::kReloadConfig);
        // Counted from now, not from the missed due time: after a long hold-up viewers get one
        // reload, not a burst.
        nextReload_ = now + std::chrono::milliseconds(options_.reloadEveryMs);
    }
    sendDueStates(now);
    sendRateFlood(now);
}

void ObrinServer::sendDueStates(Clock::time_point now)
{
    const std::uint8_t state = static_cast<std::uint8_t>(options_.serverState);
    // erase returns the element after the removed one, so the loop advances by itself only past
    // entries not yet due.
    for (auto pending = pendingStates_.begin(); pending != pendingStates_.end();) {
        if (pending->due > now) {
            ++pending;
            continue;
        }
        const int result =
            sendMessage(&state, 1, pco::kServerState, queueName_.c_str(), pending->viewer.c_str());
        if (result != 0 && log_ != nullptr)
            std::fprintf(log_, "obrin: no answer could go to %s (%d)\n", pending->viewer.c_str(), result);
        pending = pendingStates_.erase(pending);
    }
}

// Computes the traces due since the start and sends the difference, so rounding errors do not add
// up: at 3000 a second, 2500 microseconds make 7.5, thus 7 due; with 3 already counted, 4 go now
// and the half is kept for the next call. The clock also runs while nobody is viewing.
void ObrinServer::sendRateFlood(Clock::time_point now)
{
    if (!floodRateRunning_ || !clients_.anyViewing())
        return;
    const std::int64_t rate = options_.floodRate;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - floodRateStart_).count();
    const std::int64_t due = elapsed * rate / 1000000;
    // Held up (descheduled, or a viewer's queue full): the traces due before the last
    // kFloodCatchUp are skipped, not sent as a burst that the rate never promised.
    const std::int64_t catchUp = std::max(rate * kFloodCatchUp.count() / 1000, kFloodCatchUpTraces);
    // At 20000 a second catchUp is 40. With 20000 due and 19900 accounted for, 60 of the missing
    // 100 are counted as skipped, floodRateDue_ moves to 19960 and 40 are sent.
    if (due - floodRateDue_ > catchUp) {
        floodRateSkipped_ += due - floodRateDue_ - catchUp;
        floodRateDue_ = due - catchUp;
    }
    for (; floodRateDue_ < due; ++floodRateDue_)
        sendFloodTrace();
}

// Serves both --flood and --flood-rate, which therefore count in one sequence; skipped traces take
// no number. The 32-bit time wraps after about 71 minutes, so a receiver has to subtract in
// unsigned 32-bit arithmetic.
void ObrinServer::sendFloodTrace()
{
    // Taken just before the trace is built and sent: the latency measured from it is the delivery's.
    const auto sent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    clients_.deliver(stack_.floodTrace(floodSent_++, static_cast<std::uint32_t>(sent.count())));
}

void ObrinServer::finish()
{
    if (floodRateSkipped_ > 0 && log_ != nullptr)
        std::fprintf(log_, "obrin: rate-flood traces skipped while held up: %lld\n",
                     static_cast<long long>(floodRateSkipped_));
    if (clients_.dropped() > 0 && log_ != nullptr)
        std::fprintf(log_, "obrin: traces dropped at full data queues: %lld\n",
                     static_cast<long long>(clients_.dropped()));
    // Viewers still connected learn that the server has gone.
    clients_.notifyAll(pco::kExit);
    // requestStop may run at the same moment, so the test and the deletion must be one step under
    // the lock.
    std::lock_guard guard(lock_);
    if (!queueDeleted_) {
        q_delete(queue_);
        queueDeleted_ = true;
    }
}

// A failed send is logged and not tried again, so one unreachable client does not stop the server.
void ObrinServer::reply(const ServerRequest& request, std::uint16_t opcode, const void* payload,
                        std::uint16_t length)
{
    const int result = sendMessage(payload, length, opcode, queueName_.c_str(), request.sender.c_str());
    if (result != 0 && log_ != nullptr)
        std::fprintf(log_, "obrin: no answer could go to %s (%d)\n", request.sender.c_str(), result);
}

// The payload is the acknowledged opcode, low byte first: 0x1E16 goes out as 16 1E.
void ObrinServer::acknowledge(const ServerRequest& request)
{
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(request.opcode),
                                     static_cast<std::uint8_t>(request.opcode >> 8)};
    reply(request, pco::kAck, payload, sizeof payload);
}

// Adds the error code as a third byte: refusing 0x1E01 with code 32 sends 01 1E 20.
void ObrinServer::refuse(const ServerRequest& request, int code)
{
    const std::uint8_t payload[3] = {static_cast<std::uint8_t>(request.opcode),
                                     static_cast<std::uint8_t>(request.opcode >> 8),
                                     static_cast<std::uint8_t>(code)};
    reply(request, pco::kError, payload, sizeof payload);
}

void ObrinServer::handle(const ServerRequest& request)
{
    if (log_ != nullptr && options_.verbose)
        std::fprintf(log_, "obrin: opcode 0x%04X from %s%s%s%s\n", request.opcode, request.sender.c_str(),
                     request.entity.empty() ? "" : " to ", request.entity.c_str(),
                     request.text.empty() ? "" : (" \"" + request.text + "\"").c_str());
    switch (request.opcode) {
    case pco::kConnect: {
        // --refuse-connect goes first, so it also decides the code for a malformed request. Either
        // way the sender is not added to clients_.
        if (options_.refuseConnect || !request.wellFormed) {
            refuse(request, options_.refuseConnect ? pco::kErrorTestInterfaceUnavailable : kErrorMalformed);
            return;
        }
        clients_.connect(request.sender, request.dataQueue);
        if (options_.stateDelayMs > 0) {
            pendingStates_.push_back(
                {request.sender, Clock::now() + std::chrono::milliseconds(options_.stateDelayMs)});
            return;
        }
        const std::uint8_t state = static_cast<std::uint8_t>(options_.serverState);
        reply(request, pco::kServerState, &state, 1);
        return;
    }
    case pco::kViewStart:
    case pco::kViewStop:
        clients_.setViewing(request.sender, request.opcode == pco::kViewStart);
        acknowledge(request);
        return;
    case pco::kDisconnect:
        acknowledge(request);
        clients_.disconnect(request.sender);
        return;
    case pco::kExit:
        acknowledge(request);
        // Only marks the end: serve leaves its loop after this turn's timed work.
        exitRequested_ = true;
        return;
    case pco::kStopTestSession:
    case pco::kStartTestSession:
    case pco::kSetSessionPath:
    case pco::kLogFile: acknowledge(request); return;
    case pco::kSendPrim: handlePrimitive(request); return;
    default: return;
    }
}

// The first match wins, in the order the options were read. A text shorter than the prefix does
// not match, because compare stops at its end: "AT" is unequal to "AT%EM".
const ObrinOptions::PrimitiveFault* ObrinServer::primitiveFault(const std::string& text) const
{
    for (const auto& fault : options_.primitiveFaults) {
        if (text.compare(0, fault.textPrefix.size(), fault.textPrefix) == 0)
            return &fault;
    }
    return nullptr;
}

// The order matters: a refused command never reaches the stack, and an accepted one is
// acknowledged before the traces it causes are sent.
void ObrinServer::handlePrimitive(const ServerRequest& request)
{
    if (!request.wellFormed) {
        refuse(request, kErrorMalformed);
        return;
    }
    if (const auto* fault = primitiveFault(request.text)) {
        refuse(request, fault->code);
        return;
    }
    acknowledge(request);
    const StackCommand command = StackCommand::classify(request.entity, request.text);
    if (command.kind == StackCommand::Kind::VersionRequest) {
        // An announced version of 0 or more, an explicit 0 included, overrides the table's; the
        // default of -1 falls through to the table.
        const std::int64_t version = options_.announcedVersion >= 0 ? options_.announcedVersion
                                     : codebook_ != nullptr         ? codebook_->version()
                                                                    : 0;
        clients_.deliver(EmStackSimulator::versionAnnouncement(static_cast<std::uint32_t>(version)));
    } else if (command.kind == StackCommand::Kind::EmReport) {
        reportEm(command.mask);
    }
}

// Sends its traces before returning, so no further request is read until a large --flood has gone
// out.
void ObrinServer::reportEm(std::uint32_t mask)
{
    for (int round = 0; round < options_.rounds; ++round) {
        for (const StackTrace& trace : stack_.emTraces(mask))
            clients_.deliver(trace);
    }
    for (int trace = 0; trace < options_.flood; ++trace)
        sendFloodTrace();
    // Only the first report starts the clock. Restarting it would leave floodRateDue_ ahead of the
    // traces due and silence the flood until the count caught up. The traces themselves are sent
    // by runTimedWork.
    if (options_.floodRate > 0 && !floodRateRunning_) {
        floodRateRunning_ = true;
        floodRateStart_ = Clock::now();
    }
    if (options_.noise) {
        clients_.deliver(EmStackSimulator::noiseText());
        clients_.deliver(EmStackSimulator::noisePrimitive());
    }
    if (options_.longTextLength > 0)
        clients_.deliver(EmStackSimulator::longText(static_cast<std::size_t>(options_.longTextLength)));
}
