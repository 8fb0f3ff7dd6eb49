// The terminfo entry of the terminal as the program reads it: string, number and flag
// capabilities of the entry loaded (the current one), and templates formatted with parameters.
#pragma once

#include <string>

namespace vexa::platform {

// Loads the entry TERM names for standard output unless one is loaded already; false when
// there is none to load.
bool LoadTerminfoEntry();

// A string capability of the entry loaded without its padding ($<...>), which terminal emulators
// need none of; "" when the entry lacks it or none is loaded.
std::string TerminfoString(const char* name);
// A number capability; -1 when the entry lacks it.
int TerminfoNumber(const char* name);
// A flag capability.
bool TerminfoFlag(const char* name);

// A capability template with two parameters (as terminfo formats it); "" for an empty template.
std::string FormatTerminfo(const std::string& templ, int a, int b);

}  // namespace vexa::platform
