#pragma once

#include "gui/GuiItem.h"

#include <atomic>
#include <mutex>
#include <string>

// A value item: identifier, vector index and history flag. Values arrive by identifier and
// index through GuiDefinition::updateItem.
//
// Threads: setValue and recordHistory run on the delivering thread; the history flag may be
// toggled from the GUI thread meanwhile (it is atomic); fullName may be asked from any thread.
class Item : public GuiItem {
  public:
    static constexpr const char* NO_IDENTIFIER = "\xFF";

    void copyFrom(const GuiObject& other) override;
    bool setAttribute(const std::string& name, const std::string& value) override;
    std::string accessibleName() const override;

    virtual void setValue(const std::string& value);
    // The value the control shows now.
    virtual std::string getValue() const;
    // Logs the change to the history when the item records history and the value differs.
    virtual void recordHistory(const std::string& newValue);

    const std::string& itemId() const { return itemId_; }
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    // The identifier, with "[index]" for an element of a vector.
    const std::string& fullName() const;
    bool addToHistory() const { return addToHistory_.load(std::memory_order_relaxed); }
    void setAddToHistory(bool on) { addToHistory_.store(on, std::memory_order_relaxed); }
    void toggleAddToHistory()
    {
        bool current = addToHistory_.load(std::memory_order_relaxed);
        while (!addToHistory_.compare_exchange_weak(current, !current, std::memory_order_relaxed)) {
        }
    }

  private:
    std::atomic<bool> addToHistory_{false};
    std::string itemId_ = NO_IDENTIFIER;
    int index_ = -1;
    mutable std::once_flag fullNameBuilt_;
    mutable std::string fullName_;
};
