/*
 * Decides whether an answer goes out intact, as ERROR or as noise, and whether a hang-up or a
 * silence goes with it. The answer count and the generator carry over between calls, so the
 * outcome depends on their order.
 */
#include "sim/FaultPlan.h"

#include "sim/AtReplies.h"

FaultPlan::FaultPlan(const SimulatorOptions& options) : options_(options), random_(options.seed ^ 0xFA17ULL)
{
}

Reply FaultPlan::shapeEmAnswer(int emClass, std::string answer)
{
    ++answers_;
    Reply reply;
    // A percentage of 0 draws nothing. Noise is drawn even when an error wins, so the generator
    // advances alike in both cases.
    const bool randomError = options_.errorPercent > 0 && random_.percent(options_.errorPercent);
    const bool noise = options_.garbagePercent > 0 && random_.percent(options_.garbagePercent);
    if (options_.errorClasses.test(static_cast<size_t>(emClass)) || randomError) {
        reply.bytes = AtReplies::error;
    } else if (noise) {
        reply.bytes = lineNoise();
    } else {
        reply.bytes = std::move(answer);
        reply.reads = options_.lateEndReads;
    }
    // Counts every answer, errors and noise included.
    reply.hangUpMidway = answers_ == options_.hangUpAfter;
    if (answers_ == options_.silenceAfter) {
        reply.silenceMs = options_.silenceMs;
    }
    return reply;
}

std::string FaultPlan::lineNoise()
{
    // No line feed, so no result code can form by chance.
    std::string noise(static_cast<size_t>(random_.between(24, 96)), '\0');
    for (char& byte : noise) {
        do {
            byte = static_cast<char>(random_.between(0, 255));
        } while (byte == '\n');
    }
    return noise;
}
