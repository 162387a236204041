/*
 * Keeps a hash set of paths with open addressing, its slots holding indexes into m_known.
 * NamedBefore leaves the key, hash and case rule of its path in members; Listed or LeftOut then
 * stores from those, so either must be called before NamedBefore is asked about another path.
 */
#include "archive/named_files.h"

#include "platform/ascii_case.h"
#include "platform/codepage.h"

NamedFiles::NamedFiles(const PieceList& pieces, IgnoresCase ignoresCase)
    : m_pieces(pieces), m_ignoresCase(std::move(ignoresCase))
{}

void NamedFiles::MakeKey(std::string_view path, bool ignoreCase, std::string& key)
{
    key.assign(path);
    if (ignoreCase)
        for (char& c : key)
            c = platform::AsciiUpper(c);
}

bool NamedFiles::IsKey(const Known& known, std::string_view key) const
{
    if (known.where & kLeftOut)
        return m_leftOut[known.where & ~kLeftOut] == key;
    // The list holds the path in code page 932, so it is converted back and keyed by the case rule
    // of the path asked about.
    std::string path;
    std::string listedKey;
    if (!platform::Cp932ToUtf8(m_pieces.Path(known.where), path))
        return false;
    MakeKey(path, m_bIgnoreCase, listedKey);
    return listedKey == key;
}

bool NamedFiles::NamedBefore(std::string_view path)
{
    m_bIgnoreCase = m_ignoresCase(path);
    MakeKey(path, m_bIgnoreCase, m_key);
    m_hash = std::hash<std::string_view>{}(m_key);
    if (m_slots.empty())
        return false;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = m_hash & mask; m_slots[i] != 0; i = (i + 1) & mask) {
        const Known& known = m_known[m_slots[i] - 1];
        // The hash is compared first because IsKey may have to rebuild a path; equal hashes alone
        // do not prove equal paths.
        if (known.hash == m_hash && IsKey(known, m_key))
            return true;
    }
    return false;
}

void NamedFiles::Listed(std::uint32_t first)
{
    Add(first);
}

void NamedFiles::LeftOut()
{
    m_leftOut.push_back(m_key);
    Add(kLeftOut | std::uint32_t(m_leftOut.size() - 1));
}

void NamedFiles::Add(std::uint32_t where)
{
    m_known.push_back(Known{m_hash, where});
    // The new entry already counts: the 513th gives 1026 > 1024, so the table doubles to 2048.
    // Grow places every known entry, this one too, hence the return.
    if (2 * m_known.size() > m_slots.size()) {
        Grow();
        return;
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = m_hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = std::uint32_t(m_known.size());
}

void NamedFiles::Grow()
{
    m_slots.assign(m_slots.empty() ? 1024 : 2 * m_slots.size(), 0);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t k = 0; k < m_known.size(); ++k) {
        std::size_t i = m_known[k].hash & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = std::uint32_t(k + 1);
    }
}
