// Opening files, folders and pages with the desktop's default program.
// Nothing here builds a command line from text.
#pragma once

#include <string>
#include <string_view>

namespace vexor {

// A local file or folder path; false when the desktop found no program.
bool OpenWithDefaultProgram(const std::string& path);

// What the user is told when a file written for him was opened by no
// program: that it was written, and where.
std::string FileNotOpenedMessage(const std::string& path);

// DataFolder() & "Log.txt".
std::string LogFilePath();
// What the user is told when the log or a folder he asked to see was opened
// by no program: where it is, so he can reach it himself.
std::string LogNotOpenedMessage(const std::string& path);
std::string FolderNotOpenedMessage(const std::string& folder);

// A page or "mailto:" address; false when the desktop found no program.
bool OpenAddress(const std::string& address);
// What the user is told when no program opened an address he asked for.
std::string AddressNotOpenedMessage(const std::string& address);

// Every extension has a program here (the desktop's default, or the
// program's own writers for .xlsx and .docx): with testOnly it answers true;
// otherwise it opens the file with the desktop's default program.
bool FindProgramForExtension(const std::string& file, std::string_view extension, bool testOnly);

}  // namespace vexor
