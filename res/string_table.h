// The program's string table: the wizard title, the messages, the texts that
// ask the user to wait and a few labels, in Japanese, UTF-8, by id.
#pragma once

#include <string_view>

namespace string_table {

inline constexpr int kCaption = 200;

// The text of id; empty for an id without text (214, or outside the table).
std::string_view Find(int id);

}  // namespace string_table
