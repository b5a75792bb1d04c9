// Every modal dialog of the window goes through here, so that tests can answer them
// without a person and nothing ever blocks a test.
#pragma once

#include <QString>

class QWidget;

class DialogSink {
  public:
    virtual ~DialogSink() = default;
    // The standard error dialog: caption "Error", error icon, OK.
    virtual void StandardError(QWidget* parent, const QString& text) = 0;
    // The application's error box: caption "Kvarn_print", stop icon, OK.
    virtual void AppError(QWidget* parent, const QString& text) = 0;
    // A plain message with a caption and OK.
    virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A question with Yes and No, No by default; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& caption, const QString& text) = 0;
    // File dialogs; an empty result means the operator cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& start, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& start, const QString& filter) = 0;
};

// The real dialogs.
class ModalDialogs : public DialogSink {
  public:
    void StandardError(QWidget* parent, const QString& text) override;
    void AppError(QWidget* parent, const QString& text) override;
    void Message(QWidget* parent, const QString& caption, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& caption, const QString& text) override;
    QString OpenFileName(QWidget* parent, const QString& start, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& start, const QString& filter) override;
};
