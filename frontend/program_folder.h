// The program's folder: where the executable lies and, beside it, its libraries, data files, help page and
// "Setting.ini". Tests point it at a folder of their own.
#pragma once

#include <string>

namespace qv {

// The folder with its trailing "/".
std::string ProgramFolder();
// Replaces the executable's folder; an empty text goes back to it.
void SetProgramFolder(const std::string &folder);

// The user's home folder with its trailing "/": the default output folder and where the pickers start.
std::string HomeFolder();

} // namespace qv
