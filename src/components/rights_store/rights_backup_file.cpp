/*
 * Puts one marking header line before the text of a rights store and takes it off again; the
 * rights_store functions do all other checking, and their CRC does not cover the added line.
 */
#include "components/rights_store/rights_backup_file.h"

namespace rights_backup {

bool ToText(const std::vector<rights_store::Licence>& licences, std::string& text)
{
    std::string store;
    if (!rights_store::ToText(licences, store))
        return false;
    text = std::string(kHeaderLine) + store;
    return true;
}

bool Read(const std::string& path, std::vector<rights_store::Licence>& licences)
{
    // Emptied here because the early return below never reaches FromText.
    licences.clear();
    std::string text;
    if (!rights_store::ReadFileText(path, text) || !std::string_view(text).starts_with(kHeaderLine))
        return false;
    return rights_store::FromText(std::string_view(text).substr(kHeaderLine.size()), licences);
}

}  // namespace rights_backup
