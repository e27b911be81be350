#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

// A table of at most capacity entries that forgets the least recently seen entry when a new
// one would exceed it. Seeing an entry (touch) makes it the most recent.
//
// Not shared: one thread uses a table.
template <typename Key, typename Value, typename Hash> class RecentTable {
  public:
    explicit RecentTable(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    // The entry of key, now the most recently seen. A key not in the table gets a
    // value-initialized entry; isNew tells so.
    Value& touch(const Key& key, bool* isNew = nullptr)
    {
        const auto found = index_.find(key);
        if (isNew)
            *isNew = found == index_.end();
        if (found != index_.end()) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return found->second->second;
        }
        if (entries_.size() == capacity_) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(key, Value{});
        index_.emplace(key, entries_.begin());
        return entries_.front().second;
    }

    // The entry of key without seeing it; null when the table does not hold it.
    const Value* find(const Key& key) const
    {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &found->second->second;
    }

    std::size_t size() const { return entries_.size(); }

  private:
    using Entries = std::list<std::pair<Key, Value>>;

    std::size_t capacity_;
    Entries entries_; // most recently seen first
    std::unordered_map<Key, typename Entries::iterator, Hash> index_;
};
