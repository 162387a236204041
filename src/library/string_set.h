// A set of strings for many inserts and no removal: the seen-list of the
// backup inventory, where tens of thousands of paths are each taken once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A set of strings for many inserts and no removal. The strings lie end to
// end in one buffer; a table of 8-byte slots, open-addressed by hash, finds
// them, so that an insert of a new string reads little memory but its slot.
class StringSet {
public:
    // True when text was not in the set; it is from now on.
    bool Insert(std::string_view text)
    {
        if (2 * (m_entries.size() + 1) > m_slots.size())
            Grow();
        const std::size_t hash = std::hash<std::string_view>{}(text);
        const auto tag = std::uint32_t(hash >> 32);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.entry == 0) {
                m_entries.push_back(Entry{hash, m_text.size(), text.size()});
                m_text.append(text);
                slot = Slot{tag, std::uint32_t(m_entries.size())};
                return true;
            }
            if (slot.tag != tag)
                continue;
            const Entry& entry = m_entries[slot.entry - 1];
            if (entry.hash == hash && std::string_view(m_text).substr(entry.offset, entry.length) == text)
                return false;
        }
    }

private:
    struct Entry {
        std::size_t hash;
        std::size_t offset;  // in m_text
        std::size_t length;
    };
    struct Slot {
        std::uint32_t tag = 0;    // high half of the hash
        std::uint32_t entry = 0;  // 1-based index into m_entries; 0 for a free slot
    };

    void Grow()
    {
        m_slots.assign(m_slots.empty() ? 1024 : 2 * m_slots.size(), Slot{});
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t e = 0; e < m_entries.size(); ++e) {
            std::size_t i = m_entries[e].hash & mask;
            while (m_slots[i].entry != 0)
                i = (i + 1) & mask;
            m_slots[i] = Slot{std::uint32_t(m_entries[e].hash >> 32), std::uint32_t(e + 1)};
        }
    }

    std::vector<Slot> m_slots;  // a power of two of them, at most half taken
    std::vector<Entry> m_entries;
    std::string m_text;
};
