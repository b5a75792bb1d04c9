// The window's exchange log: every byte the window's line sends and receives, a line per
// burst in one direction exactly as kvarn-cli --trace writes it, and the status messages in
// order between them. It runs from the program's start whether or not its window is shown,
// and keeps the newest kMaxLines lines.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "protocol/ExchangeLog.h"

class ExchangeJournal : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxLines = 10000;

    explicit ExchangeJournal(QObject* parent = nullptr);

    void AddBytes(bool sent, const uint8_t* data, uint32_t size);
    // A status message; the burst in progress is written first, as kvarn-cli does.
    void AddMessage(const QString& message);
    void Clear();

    const std::deque<QString>& Lines() const { return lines_; }
    // The lines, each ending in a line break (UTF-8 when written to a file).
    QString Text() const;

  signals:
    void LineAdded(const QString& line);
    void Cleared();

  private:
    double NowMs() const;
    void Append(const std::optional<std::string>& line);
    void Push(const QString& line);
    void FlushEndedBurst();

    QElapsedTimer clock_;
    kvarn::ExchangeBursts bursts_;
    QTimer burstEnd_;  // writes a burst once it is over, so the log follows live
    std::deque<QString> lines_;
};
