#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A short text built without allocation: at most 33 characters, always NUL-terminated.
// Characters beyond the limit are dropped.
class EmText {
  public:
    static constexpr std::size_t capacity = 33;

    void clear();
    void append(char character);
    void append(std::string_view text);
    void appendInteger(std::int64_t number);

    const char* c_str() const { return chars_; }
    std::string_view view() const { return {chars_, length_}; }
    bool empty() const { return length_ == 0; }

  private:
    char chars_[capacity + 1] = {};
    std::size_t length_ = 0;
};
