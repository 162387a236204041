/*
 * Fills a combo box with the drives present and reads the choice back as a root path. Both filling
 * functions collect the letters through ListedLetters and hand them to Fill, which stores each
 * letter as item data; SelectedDriveRoot and the refresh depend on that data, not on the text
 * shown. The sizing limits are derived separately, from the type of the drive at a given root.
 */
#include "pages/drive_list.h"

#include "context/wizard_context.h"
#include "platform/volume_info.h"

#include <QComboBox>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool IsListed(DriveType type, CdRomDrives cdRom)
{
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return false;
    return type != DRIVE_CDROM || cdRom == CdRomDrives::Listed;
}

std::vector<char> ListedLetters(CdRomDrives cdRom)
{
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (IsListed(platform::GetDriveType(DriveRoot(letter)), cdRom))
            letters.push_back(letter);
    }
    return letters;
}

char LetterAt(const QComboBox& list, int index)
{
    // An entry without data, or index -1, reads as 0, which is no drive letter.
    return char(list.itemData(index).toInt() & 0xFF);
}

void Fill(QComboBox& list, const std::vector<char>& letters, const DrivePreselection& preselect)
{
    // Clearing and adding move the current index, so slots on its change signal can run while the
    // list is half filled.
    list.clear();
    int count = 0;
    int selected = -1;
    for (const char letter : letters) {
        const std::string root = DriveRoot(letter);
        list.addItem(QString::fromLatin1(root.data(), 2));
        // The position counts listed drives only: with just C: and E: listed, E is asked about at
        // 1.
        if (preselect(letter, count))
            selected = count;
        list.setItemData(count, int(letter));
        ++count;
    }
    // A combo box selects the first entry added to it by itself.
    list.setCurrentIndex(selected);
}

}  // namespace

void FillDriveList(QComboBox& list, CdRomDrives cdRom, const DrivePreselection& preselect)
{
    Fill(list, ListedLetters(cdRom), preselect);
}

bool RefreshDriveList(QComboBox& list, CdRomDrives cdRom, const DrivePreselection& preselect)
{
    if (!list.isVisible())
        return false;
    std::vector<char> before;
    // Must be read before Fill empties the list; the search for a new drive below compares against
    // it.
    for (int i = 0; i < list.count(); ++i)
        before.push_back(LetterAt(list, i));
    const char selected = list.currentIndex() < 0 ? '\0' : LetterAt(list, list.currentIndex());
    const std::vector<char> letters = ListedLetters(cdRom);
    const auto listed = [&letters](char letter) {
        return std::find(letters.begin(), letters.end(), letter) != letters.end();
    };
    // A choice that is still listed outranks preselect, which is not asked here.
    if (selected != '\0' && listed(selected)) {
        Fill(list, letters, [selected](char letter, int) { return letter == selected; });
        return true;
    }
    Fill(list, letters, preselect);
    if (list.currentIndex() >= 0)
        return true;
    // With C: and E: listed and E: selected, E: goes and F: appears: if preselect picks neither,
    // F: is selected. Of several new drives the first by letter wins; with none, nothing is
    // selected.
    for (int i = 0; i < list.count(); ++i) {
        if (std::find(before.begin(), before.end(), LetterAt(list, i)) == before.end()) {
            list.setCurrentIndex(i);
            break;
        }
    }
    return true;
}

bool IsDriveCOrD(char letter, int)
{
    return letter == 'C' || letter == 'D';
}

std::string DriveRoot(char letter)
{
    return {letter, ':', '\\'};
}

std::string SelectedDriveRoot(const QComboBox& list)
{
    const int index = list.currentIndex();
    if (index < 0)
        return {};
    return DriveRoot(LetterAt(list, index));
}

void SetSizingFromDrive(CWizardContext& context, const std::string& root)
{
    const VolumeSizing sizing = SizingForDriveType(platform::GetDriveType(root));
    context.SetFreeMargin(sizing.dwFreeMargin);
    context.SetMaxVolumeSize(sizing.dwMaxVolumeSize);
}
