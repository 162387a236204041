// What a screen reader reads of a drive list: its name is its group's title
// ("バックアップデータ") and its value the drive shown ("E:"). Qt names a
// combo box by its current text on Linux, which would make a screen reader
// read the list as "E:, E:"; lists marked by NameByGroup are read through
// this interface instead.
#pragma once

class QComboBox;

// Marks list, a child of a group box, to be named by the group's title.
void NameByGroup(QComboBox& list);
