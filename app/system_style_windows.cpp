#include <QApplication>
#include <QObject>
#include <QString>
#include <QStyle>
#include <QStyleHints>
#include <QtGlobal>

#include "app/system_style.h"

namespace vireska {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
namespace {

// On Windows 11 Qt picks its windows11 style, which draws light and dark by itself. On Windows
// 10 it picks windowsvista, which cannot draw dark: in dark mode it puts the light palette back.
// So a dark Windows 10 gets Fusion, which takes the dark palette that Qt reads from Windows as
// it is; a light one keeps Qt's pick.
QString style_for(Qt::ColorScheme scheme, const QString& qt_pick) {
    const bool light_only =
        qt_pick.compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0;
    return scheme == Qt::ColorScheme::Dark && light_only ? QStringLiteral("fusion") : qt_pick;
}

}  // namespace

void follow_system_colour_scheme(QApplication& application) {
    const QString qt_pick = QApplication::style()->name();
    const auto follow = [qt_pick] {
        const QString wanted = style_for(QGuiApplication::styleHints()->colorScheme(), qt_pick);
        // Setting the style again would polish every widget again for nothing.
        if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0) {
            QApplication::setStyle(wanted);
        }
    };
    follow();
    // Qt reads the new scheme and palette when Windows announces the switch
    // (WM_SETTINGCHANGE "ImmersiveColorSet"), then tells us.
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, &application,
                     follow);
}

#else

// Before 6.5 Qt does not read Windows' colour scheme at all, so the light look stays.
void follow_system_colour_scheme(QApplication&) {}

#endif

}  // namespace vireska
