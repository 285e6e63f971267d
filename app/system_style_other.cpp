#include "app/system_style.h"

namespace vireska {

// Elsewhere the platform theme (KDE's, GNOME's, macOS's) gives Qt's own pick a palette that
// matches the desktop and updates it on a switch, so there is nothing to do.
void follow_system_colour_scheme(QApplication&) {}

}  // namespace vireska
