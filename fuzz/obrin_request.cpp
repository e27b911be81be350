// Feeds arbitrary bytes to the trace server as a message read from its queue: the request is
// split and checked, and a command text is classified as the simulated stack would. The
// input sits in a buffer of exactly its size, so any read past it is caught.
#include "maker/obrin/ServerRequest.h"
#include "pcowire/PcoProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xffff)
        return 0;
    std::vector<uint8_t> buffer(data, data + size);
    const auto request = ServerRequest::parse(buffer.data(), static_cast<int>(size));
    if (!request)
        return 0;
    if (request->sender.empty() || request->sender.size() > 50)
        std::abort();
    if (request->opcode == pco::kConnect && request->wellFormed && request->dataQueue.empty())
        std::abort();
    const StackCommand command = StackCommand::classify(request->entity, request->text);
    if (command.kind == StackCommand::Kind::EmReport && request->entity != "MMI")
        std::abort();
    return 0;
}
