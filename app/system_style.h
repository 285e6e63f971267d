#pragma once

class QApplication;

namespace vireska {

// Keeps the window's widget style in step with the system's colour scheme, now and whenever the
// system switches between light and dark while the program runs, where the style Qt picks
// cannot follow it by itself. Call it once, before the first widget is made.
void follow_system_colour_scheme(QApplication& application);

}  // namespace vireska
