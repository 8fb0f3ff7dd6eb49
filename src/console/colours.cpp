// The colour set in use and the lookup of a role's colours in it; a set number that the
// table does not hold is read as the default set, so no lookup leaves the table.
#include "console/colours.h"

#include "platform/console.h"

namespace vexa::console {

int ColourSetIndex = kDefaultColourSet;
bool NoColour = false;

// The monochrome set, the one NO_COLOR puts in force.
constexpr int kMonochromeSet = 3;

bool NoColourRequested(const char* value) { return value != nullptr && value[0] != '\0'; }

void ResetColourState() {
  ColourSetIndex = kDefaultColourSet;
  NoColour = false;
}

int ChosenColourSet() {
  return ColourSetIndex >= 1 && ColourSetIndex <= kColourSetCount ? ColourSetIndex : kDefaultColourSet;
}

int ActiveColourSet() { return NoColour ? kMonochromeSet : ChosenColourSet(); }

RoleColours RoleColour(ColourRole role) {
  if (role < 1 || role > kTableRoleCount) return {7, 0};
  const auto& set = ColourSet[static_cast<std::size_t>(ActiveColourSet() - 1)];
  const auto at = static_cast<std::size_t>(role - 1);
  return {set[0][at], set[1][at]};
}

void UseColourRole(ColourRole role) {
  const RoleColours colours = RoleColour(role);
  crt::SetTextColour(colours.foreground);
  crt::SetBackground(colours.background);
}

}  // namespace vexa::console
