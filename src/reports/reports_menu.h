// The reports menu of main-menu choice 8: its screen, kept in screen buffer 2, the choice of
// listing, the destination prompt, and which route each listing and destination take.
#pragma once

namespace vexa::reports {

// Runs the reports menu until "0" or ESC. The date of the listings is taken once on entry.
// The menu is drawn afresh when screen buffer 2 holds no image of it or one drawn in another
// colour set; otherwise it is put back from the buffer.
void ReportsMenu();

}  // namespace vexa::reports
