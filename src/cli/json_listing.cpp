/*
 * Prints backup file records as JSON lines on standard output. Add gathers the consecutive pieces
 * of one file, and Flush writes them as a single object once another file begins or the listing
 * ends. The pieces of a file must therefore arrive one after another, in the order of their
 * numbers. Path bytes go through JsonString, which converts and escapes them, and the three times
 * through IsoTime by way of TimeFields.
 */
#include "cli/json_listing.h"

#include "archive/stored_path.h"
#include "cli/cli_support.h"
#include "platform/codepage.h"

#include <cstdio>
#include <iostream>

namespace cli {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysBefore1970 = 134774;

bool IsLeadByte(unsigned char byte)
{
    // Bytes 0xA1 to 0xDF lie outside both ranges: they are half-width katakana, one byte each.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Code page 932 to UTF-8, character by character where the whole does not
// convert.
std::string ToUtf8(std::string_view cp932)
{
    std::string utf8;
    if (platform::Cp932ToUtf8(cp932, utf8))
        return utf8;
    utf8.clear();
    for (std::size_t at = 0; at < cp932.size();) {
        // A lead byte at the very end has no second byte and is tried alone.
        const std::size_t length = IsLeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() ? 2 : 1;
        std::string character;
        if (platform::Cp932ToUtf8(cp932.substr(at, length), character)) {
            utf8 += character;
            at += length;
        } else {
            // Only one byte is given up, so the one after a bad lead byte is tried again as the
            // start of a character.
            utf8 += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return utf8;
}

void AppendEscape(std::string& out, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    // Eras are 400 years of 146097 days. Division truncates toward zero, so negative days are
    // shifted first: -1 gives era -1, not 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Years begin in March here, which puts the leap day last: day 66 gives month 2 (May) and day
    // 66 - 61 + 1 = 6.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = std::int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

std::string TimeFields(const char* name, FILETIME time)
{
    const std::uint64_t ticks = FileTimeToU64(time);
    return std::string(",\"") + name + "\":\"" + IsoTime(ticks) + "\",\"" + name +
           "_filetime\":" + std::to_string(ticks);
}

}  // namespace

std::string JsonString(std::string_view cp932)
{
    const std::string utf8 = ToUtf8(cp932);
    std::string out = "\"";
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            AppendEscape(out, c);
        } else if (c == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            // U+0080..U+009F: C1 controls, which a terminal may obey.
            AppendEscape(out, static_cast<unsigned char>(utf8[++at]));
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string IsoTime(std::uint64_t filetime)
{
    const std::uint64_t seconds = filetime / kTicksPerSecond;
    const std::uint64_t fraction = filetime % kTicksPerSecond;
    const auto daysSince1601 = std::int64_t(seconds / 86400);
    const std::uint64_t secondOfDay = seconds % 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    // 2024-05-06 is day 154623 since 1601, so 19849 since 1970.
    CivilFromDays(daysSince1601 - kDaysBefore1970, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(year), month, day,
                  unsigned(secondOfDay / 3600), unsigned(secondOfDay / 60 % 60), unsigned(secondOfDay % 60));
    std::string iso = text;
    if (fraction != 0) {
        // Padded to seven digits: 5 ticks are .0000005.
        std::snprintf(text, sizeof text, ".%07u", unsigned(fraction));
        iso += text;
    }
    return iso + "Z";
}

void JsonListing::Add(int volume, const FILE_RECORD& record)
{
    // The sum is an int, so piece 65535 is not continued by piece 0. A gap in the numbers or
    // another path starts a new object.
    const bool continues = m_pending && record.wPiece == m_lastPiece + 1 &&
                           stored_path::FieldText(record.szPath, sizeof record.szPath) ==
                               stored_path::FieldText(m_first.szPath, sizeof m_first.szPath);
    if (!continues) {
        Flush();
        // The attributes and times printed later are those of this record; further pieces add only
        // their volume, size and CRC.
        m_first = record;
        m_pending = true;
    }
    m_lastPiece = record.wPiece;
    m_pieces.push_back(Piece{volume, record.dwSize, record.dwCrc});
}

void JsonListing::Flush()
{
    // The destructor calls this again after an explicit call; nothing is printed twice.
    if (!m_pending)
        return;
    std::uint64_t size = 0;
    std::string pieces;
    char crc[16];
    for (const Piece& piece : m_pieces) {
        size += piece.bytes;
        std::snprintf(crc, sizeof crc, "%08X", piece.crc);
        pieces += std::string(pieces.empty() ? "" : ",") + "{\"volume\":" + std::to_string(piece.volume) +
                  ",\"bytes\":" + std::to_string(piece.bytes) + ",\"crc\":\"" + crc + "\"}";
    }
    std::cout << "{\"path\":" << JsonString(stored_path::FieldText(m_first.szPath, sizeof m_first.szPath))
              << ",\"size\":" << size << ",\"pieces\":[" << pieces << "],\"attributes\":\""
              << AttributeLetters(m_first.dwAttributes) << "\",\"attribute_bits\":" << m_first.dwAttributes
              << TimeFields("created", m_first.ftCreation) << TimeFields("modified", m_first.ftLastWrite)
              << TimeFields("accessed", m_first.ftLastAccess) << "}\n";
    m_pending = false;
    m_pieces.clear();
}

}  // namespace cli
