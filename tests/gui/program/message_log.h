// The hook of the test build of the program (kvbackupwiz_logged): with
// KV_TEST_MESSAGE_LOG=<file> set, every message box is appended to that file
// as one line "id<TAB>text" (a line feed of the text written as the two
// characters "\n") instead of being shown, and answered with its passive
// answer (OK, Cancel or No). The program users run has no such hook.
#pragma once

inline constexpr const char* kMessageLogVariable = "KV_TEST_MESSAGE_LOG";

// Installs the hook when the variable is set.
void InstallMessageLogFromEnvironment();
