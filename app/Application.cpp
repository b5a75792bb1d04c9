/*
 * Sets up the Qt application once, before any window: name and version, a fixed 8-point UI font,
 * the window icon from the resources, Russian as the default locale and Qt's Russian base
 * translations.
 */
#include "app/Application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/kvarn-print.png"));
}

bool SetUpApplication(QApplication& app) {
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationVersion(QStringLiteral(KVARN_VERSION));
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    QApplication::setWindowIcon(ProgramIcon());
    // The operator reads Russian whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Parented to app, so the translator lives as long as the application; when loading fails it
    // is never installed and the caller gets false.
    auto* qtTexts = new QTranslator(&app);
    if (!qtTexts->load(QStringLiteral("qtbase_ru"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QApplication::installTranslator(qtTexts);
    return true;
}
