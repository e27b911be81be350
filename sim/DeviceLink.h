#pragma once

#include <string>

// A symbolic link that names the simulated device at a stable path. It replaces a link left
// at that path but never any other kind of file, and at the end removes the link only while it
// still points where this object put it.
class DeviceLink {
  public:
    explicit DeviceLink(std::string path) : path_(std::move(path)) {}
    ~DeviceLink() { remove(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Makes the link point to target, atomically when it exists already.
    bool pointTo(const std::string& target, std::string* error);
    void remove();

  private:
    std::string path_;
    std::string target_; // empty until pointTo succeeds
};
