// Files, folders, this run's temporary folder and the program's log file.
// Paths are UTF-8 texts with "/" as separator; folder results end in "/".
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OpenFolder.h"

namespace vexor {

// The folder path ending in "/", which is added when it is not there.
std::string WithSlash(std::string path);

// This run's temporary folder ("~" and nine digits under the system's
// temporary folder, ending in "/"); empty until first made.
const std::string& TempFolderPath();

// Makes sure this run's temporary folder exists: listed in "TempFolders"
// first, then created private to the user. False when it could not be made.
bool CreateTempFolder();
std::string GetTempFolder();

// Creates, exclusively and private to the user, an empty file in the
// temporary folder named base & extension, or base & "(" nine digits ")" &
// extension when that is taken or base is empty; the extension is kept whole.
// Empty on failure or when base or extension would leave the folder.
std::string MakeTempFileName(std::string_view baseName, std::string_view extension);

// Removes the temporary folders of earlier runs listed in "TempFolders" when
// this is the only instance running; keeps listed the ones still present.
void CleanupTempFolders(int runningInstances);

// The file `source` of folder `from` copied as `target` into folder `to`,
// which replaces it only once the copy is complete. The source is read only
// when its name is a regular file's only name: a link, a second name, a pipe
// or a device there is refused (false) unread and unwaited. Names are plain
// (no "/").
bool CopyFileOverwrite(const OpenFolder& from, std::string_view source, const OpenFolder& to,
                       std::string_view target);
bool CreateFolderPath(const std::string& folder);
// Reaches the folder `relative` beneath `root` (the user's choice, which
// may itself be a link; made with its parents when missing and `make`) one
// part at a time, never following a link nor climbing by "..": reached when
// each part is a folder,
// the missing ones made when `make`. A part that is a link or not a folder
// is named in `refused` (root and the parts up to it) and nothing is made
// past it; `refused` stays empty when a part is missing or cannot be made.
// The folder reached is handed back open (empty when not reached), named by
// root and the parts: whoever writes there writes beneath it, so a folder
// put in its path's place afterwards is never written through.
OpenFolder ReachFolderBeneath(const std::string& root, std::string_view relative, bool make, std::string& refused);
// The same beneath a folder already reached and held open, named by its
// path in `refused` and in what is handed back.
OpenFolder ReachFolderBeneath(const OpenFolder& base, std::string_view relative, bool make, std::string& refused);
bool DeleteFileForce(const std::string& file);
bool DeleteLogFile();
// Symbolic links inside are removed, never followed.
bool DeleteFolderTree(const std::string& folder);
// Whether a file written beside the path can be renamed over it: nothing or
// no folder stands there, and its folder lets entries be added and removed.
// A read-only file can be replaced; its own permissions do not matter.
bool CanReplaceFile(const std::string& file);
// Deletes everything inside the open folder, keeping it; links inside are
// removed, never followed, and each folder inside is emptied through its own
// descriptor, so nothing outside is ever reached.
bool EmptyFolder(const OpenFolder& folder);
bool FileExists(const std::string& file);
// Whether something other than a folder stands under `name` in the folder.
bool FileExists(const OpenFolder& folder, std::string_view name);
bool FolderExists(const std::string& folder);
// The file-system id of the volume that holds the path, eight upper-case hex
// digits; "00000000" when it cannot be read.
std::string GetVolumeSerial(const std::string& path);
// Last-write time as a day serial in UTC; 0 when the file is not found.
double GetFileDateTime(const std::string& file);
std::string GetFileExtension(std::string_view path, std::string_view defaultExtension);
std::string GetFileName(std::string_view path);
void SplitPath(std::string_view path, std::string& folder, std::string& baseName, std::string& extension);
std::vector<std::string> ListFolderFiles(const std::string& folder);

// 0 system folder (none here), 1 desktop, 2 documents, 3 the user's local
// application data, 4 application data of all users, 5 start menu of all
// users, 6 quick launch (none here); ending in "/", or empty.
std::string GetKnownFolderPath(int index);
// No short forms on this system: the path itself when it exists, else empty.
std::string GetShortPath(const std::string& path);

// Renames the file to its first free name "<stem> bak (N)<extension>", the
// extension taken from the file name only; an existing file is never replaced.
// On failure the outputs carry errno and its text (new path untouched); a
// missing file returns false and leaves all outputs untouched.
bool RenameToBackup(const std::string& file, std::string& newPath, int& errorNumber, std::string& errorDescription);
// The same for a copy of `original` (made beside it under a work name): the
// copy takes the original's first free backup name. A name is taken too when
// one of its companions (the name followed by one of `companions`) is there
// as anything but a regular file.
bool RenameToBackupOf(const std::string& file, const std::string& original, std::string& newPath, int& errorNumber,
                      std::string& errorDescription, const std::vector<std::string>& companions = {});

// Appends bytes to file, made when missing. A name that is a link, or one of
// several names of its file, is refused and nothing written: a name planted
// in a folder the program writes never leads its lines to another file.
bool AppendToFile(const std::string& file, std::string_view bytes);
// The same for the file `name` (plain, no "/") of an open folder.
bool AppendToFile(const OpenFolder& folder, std::string_view name, std::string_view bytes);
// The same for text and a line end.
bool AppendTextLine(const std::string& file, std::string_view text);
bool AppendTextLine(const OpenFolder& folder, std::string_view name, std::string_view text);
// The file's text; empty when it is missing or its name is refused as above
// (a planted name's text is another file's).
std::string ReadOwnFile(const std::string& file);
// The log's stamp of an instant: "yyyy.mm.dd hh:mm:ss.NNN" in local time,
// NNN its milliseconds.
std::string LogStamp(std::chrono::system_clock::time_point at);
// Appends LogStamp of now, ": " and text to DataFolder() & "Log.txt".
bool WriteLog(std::string_view text);

}  // namespace vexor
