// Decodes arbitrary bytes as an engineering-mode answer: the first byte picks the class (0 to
// 9, so that the two numbers outside 1 to 8 are tried too), the rest is the answer. Every field
// is wanted, so every delivery path runs; each delivered text is read to its end.
#include "engines/EmDecoding.h"
#include "engines/EmFieldTable.h"

#include "channel/KVTChannel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int classChoices = 10;

class CheckingChannel : public KVTChannel {
  public:
    void setDouble(const char* itemId, double, int) override { touch(itemId); }
    void setInt64(const char* itemId, std::int64_t, int) override { touch(itemId); }
    void setInt(const char* itemId, int, int) override { touch(itemId); }
    void setBool(const char* itemId, bool, int) override { touch(itemId); }
    void setText(const char* itemId, const char* value, int) override
    {
        touch(itemId);
        if (value == nullptr || std::strlen(value) > 33)
            std::abort();
    }
    void endUpdate() override {}
    int showMessage(const char*) override { std::abort(); }
    int messageBox(const char*, int, unsigned, ...) override { std::abort(); }
    void debugLog(const char*, ...) override { std::abort(); }
    void traceLog(const char*, ...) override { std::abort(); }
    void setTextColor(const std::string&, int, const std::string&) override { std::abort(); }
    void setBackgroundColor(const std::string&, int, const std::string&) override { std::abort(); }

  private:
    static void touch(const char* itemId)
    {
        if (itemId == nullptr || std::strlen(itemId) == 0)
            std::abort();
    }
};

AtEngineState& engineWantingEveryField()
{
    static AtEngineState state;
    ItemList names;
    for (const EmField& field : emFieldTable)
        names.push_back(field.name);
    markWantedFields(state, names);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AtEngineState& state = engineWantingEveryField();
    if (size == 0)
        return 0;
    const int emClass = data[0] % classChoices;
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckingChannel channel;
    decodeEmClass(channel, state, emClass, answer);
    blankEmClass(channel, state, emClass);
    (void)classWanted(state, emClass);
    return 0;
}
