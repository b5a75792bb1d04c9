// "Журнал обмена": the exchange log as it grows, following the newest line while the view is
// at its end; "Сохранить" writes it to a text file, "Очистить" empties it.
#pragma once

#include <QWidget>

#include "app/DialogSink.h"
#include "app/ExchangeJournal.h"

class QPlainTextEdit;
class QPushButton;

class ExchangeLogWindow : public QWidget {
    Q_OBJECT
  public:
    ExchangeLogWindow(ExchangeJournal& journal, DialogSink& dialogs, QWidget* parent = nullptr);
    QPlainTextEdit* View() const { return view_; }

  public slots:
    void Save();

  private:
    ExchangeJournal& journal_;
    DialogSink& dialogs_;
    QPlainTextEdit* view_;
    QString saveName_ = QStringLiteral("kvarn-exchange.log");
};
