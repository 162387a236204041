// Drives the wizard sheet the way the user does.
#pragma once

#include <QString>

class CKvBackupWiz;

namespace guitest {

// How long a test waits for a worker page to finish its run.
inline constexpr int kRunTimeoutMs = 60000;

// Clicks the sheet's button of that id (ID_WIZBACK ... IDCANCEL). False,
// without a click, when the button is hidden or disabled.
bool Click(CKvBackupWiz& sheet, int id);

// The state of the four buttons, e.g. "Back:off Next:on Finish:hidden Cancel:on".
QString ButtonStates(const CKvBackupWiz& sheet);

// Shows the sheet and goes the way of a restore to the restore complete page
// (dialog 117): in normal mode by choosing to restore on the mode page,
// putting a backup set of the restored state the test gave the sheet (rights
// file, database copy, source directory, rights-only) on the drive the source
// page selects and letting the restore run read it back; in recovery mode it
// is the first page. False when the sheet is elsewhere.
bool GoToRestoreComplete(CKvBackupWiz& sheet);

// Shows the sheet starting on the page of that id, which is activated as
// the first page is; for a page whose state before it the test sets itself.
void StartOn(CKvBackupWiz& sheet, int pageId);

// Checks the radio button or check box of that control id on the current page.
bool Check(CKvBackupWiz& sheet, int controlId);

}  // namespace guitest
