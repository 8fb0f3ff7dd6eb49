// Colour roles and the one colour table: which foreground and background each kind of
// screen element uses in each of the three colour sets.
#pragma once

#include <array>
#include <string_view>

namespace vexa::console {

// A colour role names the colour pair of one kind of screen element: 0 is always light grey
// on black; 1..20 are looked up in ColourSet for the colour set in use.
using ColourRole = int;

// The roles by what they colour.
constexpr ColourRole kPlainRole = 0;
constexpr ColourRole kHeaderFrameRole = 1;
constexpr ColourRole kHeaderTextRole = 2;
constexpr ColourRole kMenuFrameRole = 3;
constexpr ColourRole kMenuTextRole = 4;
constexpr ColourRole kStatusPanelRole = 5;
constexpr ColourRole kMessageFrameRole = 6;
constexpr ColourRole kMessageTextRole = 7;
constexpr ColourRole kErrorFrameRole = 8;
constexpr ColourRole kErrorTextRole = 9;
constexpr ColourRole kDialogFrameRole = 10;
constexpr ColourRole kDialogTextRole = 11;
constexpr ColourRole kDialogHighlightRole = 12;
constexpr ColourRole kBrowserFrameRole = 13;
constexpr ColourRole kBrowserHelpRole = 14;
constexpr ColourRole kBrowserHeaderRole = 15;
constexpr ColourRole kVolumeLineRole = 16;
constexpr ColourRole kDirectoryLineRole = 17;
constexpr ColourRole kFileLineRole = 18;
constexpr ColourRole kHighlightBarRole = 19;
constexpr ColourRole kUnusedRole = 20;

constexpr int kColourSetCount = 3;
constexpr int kTableRoleCount = 20;  // roles 1..20 are in the table
constexpr int kDefaultColourSet = 3;

// The colour set chosen: 1 "Color Group 1", 2 "Color Group 2", 3 "Monochrome   ".
// Program-wide; set by the configuration (reading VEXA.CFG and its screen) and by the
// defaults, and saved in VEXA.CFG. Any other value is used as the default set 3.
extern int ColourSetIndex;

// The user asked for no colour (NO_COLOR): the monochrome set is in force whatever
// ColourSetIndex says, and ColourSetIndex is kept as chosen (and saved so). Program-wide; set
// once at start-up from the environment.
extern bool NoColour;

// Whether a value of NO_COLOR asks for no colour: set and not empty (null: unset).
bool NoColourRequested(const char* value);

// ColourSetIndex back to the default set and NoColour off, as at start-up (for tests and a
// fresh start).
void ResetColourState();

// The names of the sets as the configuration screen shows them (13 characters each).
constexpr std::array<std::string_view, kColourSetCount> kColourSetNames{"Color Group 1", "Color Group 2",
                                                                         "Monochrome   "};

// Indexed by set (0 = set 1), then 0 foreground / 1 background, then role - 1.
using ColourTable = std::array<std::array<std::array<int, kTableRoleCount>, 2>, kColourSetCount>;

// clang-format off
constexpr ColourTable ColourSet{{
    {{  // set 1, Color Group 1
        {4, 14, 7, 14, 15, 2, 3, 4, 7, 15, 1, 0, 3, 3, 3, 1, 1, 1, 3, 7},
        {0,  0, 1,  1,  1, 0, 0, 7, 4,  7, 7, 7, 0, 1, 1, 7, 5, 3, 1, 0},
    }},
    {{  // set 2, Color Group 2
        {6, 2, 6, 6, 2, 7, 7, 4, 4, 6, 2, 7, 6, 2, 2, 12, 6, 7, 1, 7},
        {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  1, 1, 1, 7, 0},
    }},
    {{  // set 3, Monochrome
        {15, 7, 15, 7, 7, 0, 7, 0, 7, 0, 7, 15, 15, 7, 7, 7, 7, 7, 0, 7},
        { 0, 0,  0, 0, 0, 7, 0, 7, 0, 7, 0,  0,  0, 0, 0, 0, 0, 0, 7, 0},
    }},
}};
// clang-format on

struct RoleColours {
  int foreground;
  int background;
};

// The set chosen: ColourSetIndex when it is 1..3, else the default set 3.
int ChosenColourSet();

// The set actually in use: the monochrome set 3 under NoColour, else the chosen set.
int ActiveColourSet();

// The role's colours in the set in use. Role 0, and any role outside 1..20, is 7 on 0.
RoleColours RoleColour(ColourRole role);

// Makes the role's foreground and background the console's current text colours.
void UseColourRole(ColourRole role);

}  // namespace vexa::console
