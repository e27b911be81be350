#pragma once

#include <algorithm>
#include <cstring>

// The identifier of a field's text item: the field's name followed by "_Trans", built on the
// stack so that delivering a text allocates nothing.
class EmTransName {
  public:
    explicit EmTransName(const char* name)
    {
        static constexpr char suffix[] = "_Trans";
        const std::size_t length = std::min(std::strlen(name), sizeof chars_ - sizeof suffix);
        std::memcpy(chars_, name, length);
        std::memcpy(chars_ + length, suffix, sizeof suffix);
    }

    const char* c_str() const { return chars_; }

  private:
    char chars_[64];
};
