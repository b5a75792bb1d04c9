/*
 * Keeps the exchange log. Raw bytes go to kvarn::ExchangeBursts, which turns a finished burst into
 * a line, and a single-shot timer writes a burst once its pause has passed, so the view follows
 * without waiting for more traffic. A status message closes the open burst first to keep the
 * order. Lines go into a bounded deque and are signalled one by one.
 */
#include "app/ExchangeJournal.h"

#include <cmath>

ExchangeJournal::ExchangeJournal(QObject* parent) : QObject(parent) {
    clock_.start();
    burstEnd_.setSingleShot(true);
    // One millisecond past the pause rounded up, so a burst is over by ExchangeBursts' measure
    // when the timer fires; for example, a 2.5 ms pause gives 4 ms.
    burstEnd_.setInterval(int(std::ceil(kvarn::ExchangeBursts::kPauseMs)) + 1);
    connect(&burstEnd_, &QTimer::timeout, this, &ExchangeJournal::FlushEndedBurst);
}

double ExchangeJournal::NowMs() const {
    return double(clock_.nsecsElapsed()) / 1e6;
}

void ExchangeJournal::AddBytes(bool sent, const uint8_t* data, uint32_t size) {
    Append(bursts_.Add(sent, data, size, NowMs()));
    // Each chunk restarts the timer, so it fires only after a quiet pause.
    if (bursts_.Pending()) burstEnd_.start();
}

void ExchangeJournal::AddMessage(const QString& message) {
    if (message.isEmpty()) return;
    Append(bursts_.Flush());
    Push(message);
}

void ExchangeJournal::Clear() {
    bursts_.Flush();
    burstEnd_.stop();
    lines_.clear();
    emit Cleared();
}

QString ExchangeJournal::Text() const {
    QString text;
    for (const QString& line : lines_) text += line + QLatin1Char('\n');
    return text;
}

void ExchangeJournal::Append(const std::optional<std::string>& line) {
    if (line) Push(QString::fromStdString(*line));
}

void ExchangeJournal::Push(const QString& line) {
    lines_.push_back(line);
    if (lines_.size() > size_t(kMaxLines)) lines_.pop_front();  // the oldest goes
    emit LineAdded(line);
}

// Flushing only once the pause has passed gives the lines that the next bytes would give.
void ExchangeJournal::FlushEndedBurst() {
    if (bursts_.Ended(NowMs()))
        Append(bursts_.Flush());
    else if (bursts_.Pending())
        burstEnd_.start();
}
