// The application as the program runs it, shared by kvarn-print and the window tests.
#pragma once

#include <QString>

class QApplication;
class QIcon;

// The program's name: the application's name, and the caption of its own error box.
inline const QString kProgramName = QStringLiteral("Kvarn_print");

// Name, font, the program's icon for every window and Qt's own texts (dialogs, standard
// buttons) in Russian. No display name is set, so captions stand exactly as the window sets
// them. False when Qt's Russian translations are not installed (the texts stay English).
bool SetUpApplication(QApplication& app);

// The program's icon: app/kvarn-print.svg rendered to PNG, so that no image plugin is needed.
QIcon ProgramIcon();
