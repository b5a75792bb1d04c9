/*
 * ModalDialogs answers each DialogSink request with the matching blocking Qt dialog. The window
 * calls only the sink, so this class is where real message boxes and file choosers open.
 */
#include "app/DialogSink.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/Application.h"

void ModalDialogs::StandardError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Error"), text);
}

void ModalDialogs::AppError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, kProgramName, text);
}

void ModalDialogs::Message(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text);
}

bool ModalDialogs::Confirm(QWidget* parent, const QString& caption, const QString& text) {
    // Any answer but Yes gives false, including closing the box.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString ModalDialogs::OpenFileName(QWidget* parent, const QString& start, const QString& filter) {
    // An empty caption leaves the title to Qt; a cancelled dialog returns an empty string, which
    // callers read as cancel.
    return QFileDialog::getOpenFileName(parent, QString(), start, filter);
}

QString ModalDialogs::SaveFileName(QWidget* parent, const QString& start, const QString& filter) {
    // No question when the file exists, and no extension added to a typed name.
    return QFileDialog::getSaveFileName(parent, QString(), start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
