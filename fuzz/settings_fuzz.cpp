// Arbitrary bytes as a settings file, loaded quietly; the table is then read back.
#include "app/settings/SettingsFile.h"
#include "platform/MessagePresenter.h"
#include "platform/xml/XmlPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// Even a quiet load reports a parser exception; a fuzz run must not print or wait for it.
class SilentPresenter : public MessagePresenter {
  public:
    int present(const std::string&, unsigned) override { return ANSWER_OK; }
};

// A private, otherwise empty working directory keeps the schema search small.
std::string prepareWorkingDirectory()
{
    static char directory[] = "/tmp/settings-fuzz-XXXXXX";
    static std::string file;
    if (::mkdtemp(directory) == nullptr || ::chdir(directory) != 0)
        std::abort();
    file = std::string(directory) + "/KVT.ini";
    std::atexit([] {
        std::remove(file.c_str());
        ::rmdir(directory);
    });
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const XmlPlatform platform;
    static SilentPresenter presenter;
    static MessagePresenter* const previous = MessagePresenter::install(&presenter);
    static const std::string fileName = prepareWorkingDirectory();
    (void)previous;

    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    SettingsFile settings;
    settings.load(fileName.c_str(), true);
    (void)settings.lookup(SettingsFile::kBackendModelKey);
    (void)settings.lookupInt(SettingsFile::kLoggerLimitKey, 500);
    return 0;
}
