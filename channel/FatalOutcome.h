#pragma once

#include <string>
#include <utility>
#include <variant>

// An error after which the program cannot go on: the text of the OK box the user is shown and
// the exit code the process then ends with. Engines and the test interface only report it; the
// channel thread shows the box and ends the process, so the objects that met the error stay
// usable (and destructible) in tests.
struct FatalOutcome {
    std::string message;
    int exitCode = 0;

    bool operator==(const FatalOutcome&) const = default;
};

// A value, or the fatal outcome that took its place. Read like std::optional.
template <typename T> class OrFatal {
  public:
    OrFatal(T value) : result_(std::in_place_index<0>, std::move(value)) {}
    OrFatal(FatalOutcome fatal) : result_(std::in_place_index<1>, std::move(fatal)) {}

    bool has_value() const { return result_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return std::get<0>(result_); }
    const T& operator*() const { return std::get<0>(result_); }
    T* operator->() { return &std::get<0>(result_); }
    const T* operator->() const { return &std::get<0>(result_); }
    // Only when there is no value.
    const FatalOutcome& fatal() const { return std::get<1>(result_); }

  private:
    std::variant<T, FatalOutcome> result_;
};
