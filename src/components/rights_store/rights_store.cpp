/*
 * Turns a list of licences into the checked text of a store file and back. Save goes through
 * ToText and then replaces the file; Load goes through ReadFileText and FromText, which leaves the
 * work to Parse. Both directions apply IsValidStore, so a list that is refused for writing is
 * refused in reading as well. The text functions work without a file of their own, which lets the
 * backup format embed a store.
 */
#include "components/rights_store/rights_store.h"

#include "archive/crc32.h"
#include "platform/file_contents.h"
#include "platform/registry.h"
#include "platform/win_types.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

namespace rights_store {

namespace {

constexpr std::string_view kHeaderLine = "KORVALE-RIGHTS 1\n";
constexpr std::string_view kCrcPrefix = "CRC32 ";
// 6 + 8 + 1 = 15 bytes. The fixed length lets Parse cut the line off the end without searching for
// it.
constexpr std::size_t kCrcLineBytes = kCrcPrefix.size() + 8 + 1;
// Far beyond any real store; a larger file is not one.
constexpr std::size_t kMaxStoreBytes = 16 * 1048576;

std::string CrcLine(std::string_view body)
{
    char line[kCrcLineBytes + 1];
    // The zero padding keeps the length fixed: a CRC of 1A2B is written as 00001A2B.
    std::snprintf(line, sizeof line, "CRC32 %08X\n", unsigned(UpdateCrc32(0, body.data(), body.size())));
    return line;
}

bool IsValidField(std::string_view field)
{
    return field.find_first_of("\t\r\n") == std::string_view::npos;
}

// The rules Save and Load share: clean fields, ids present and unique.
bool IsValidStore(const std::vector<Licence>& licences)
{
    // The views point into the licences, which must not change while the set lives.
    std::set<std::string_view> ids;
    for (const Licence& licence : licences) {
        if (licence.id.empty() || !IsValidField(licence.id) || !IsValidField(licence.title) ||
            !IsValidField(licence.expires) || !ids.insert(licence.id).second)
            return false;
    }
    return true;
}

// "id TAB title TAB expires", exactly three fields.
bool ParseLicence(std::string_view line, Licence& licence)
{
    const std::size_t first = line.find('\t');
    // A missing first TAB is passed on as npos, so that one test below covers both. In "7 TAB Song
    // TAB" the TABs stand at 1 and 6: the title is the 4 characters from 2, and expires is empty.
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos)
        return false;
    licence.id = line.substr(0, first);
    licence.title = line.substr(first + 1, second - first - 1);
    licence.expires = line.substr(second + 1);
    return true;
}

bool Parse(std::string_view text, std::vector<Licence>& licences)
{
    // An empty store has 17 + 15 = 32 bytes. Anything shorter must stop here, or the subtraction
    // below could wrap.
    if (text.size() < kHeaderLine.size() + kCrcLineBytes || !text.starts_with(kHeaderLine))
        return false;
    const std::string_view body = text.substr(0, text.size() - kCrcLineBytes);
    // The line is made anew and compared as text, so lower-case digits are refused. The LF at the
    // end of body also guarantees that each find in the loop below succeeds.
    if (!body.ends_with('\n') || text.substr(body.size()) != CrcLine(body))
        return false;
    for (std::string_view rest = body.substr(kHeaderLine.size()); !rest.empty();) {
        const std::size_t end = rest.find('\n');
        Licence licence;
        if (!ParseLicence(rest.substr(0, end), licence))
            return false;
        licences.push_back(std::move(licence));
        rest.remove_prefix(end + 1);
    }
    return IsValidStore(licences);
}

}  // namespace

std::string StorePath()
{
    std::string path;
    if (!platform::RegQueryString(kSettingsKey, "StoreFile", path, kMaxPath))
        return "";
    return path;
}

bool ToText(const std::vector<Licence>& licences, std::string& text)
{
    if (!IsValidStore(licences))
        return false;
    text = kHeaderLine;
    for (const Licence& licence : licences)
        text += licence.id + '\t' + licence.title + '\t' + licence.expires + '\n';
    // The CRC is taken over header and licence lines before its own line is added.
    text += CrcLine(text);
    return true;
}

bool FromText(std::string_view text, std::vector<Licence>& licences)
{
    licences.clear();
    if (!Parse(text, licences)) {
        // Parse may have stored some licences before it met a bad line.
        licences.clear();
        return false;
    }
    return true;
}

bool ReadFileText(const std::string& path, std::string& text)
{
    return platform::ReadWholeFile(path, kMaxStoreBytes, text);
}

bool Load(const std::string& path, std::vector<Licence>& licences)
{
    std::string text;
    if (!ReadFileText(path, text)) {
        licences.clear();
        return false;
    }
    return FromText(text, licences);
}

bool Save(const std::string& path, const std::vector<Licence>& licences)
{
    std::string text;
    // A refused list stops before the file is touched.
    return ToText(licences, text) && platform::ReplaceFileContents(path, text);
}

}  // namespace rights_store
