// The link layer's texts for the status bar, as the operator reads them.
#pragma once

#include "protocol/Cp1251.h"

namespace kvarn::msg {

inline const Text kWaitReply = W("Ждем ответ от фискального регистратора.");
inline const Text kNoAck = W("Нет ответа от ФР");
inline const Text kBusy = W("ФР занят.");
inline const Text kNoLink = W("С ФР нет связи");
inline const Text kDefaultResult = W("Ошибка связи с фискальным регистратором.");
inline const Text kSearching = W("Поиск фискального регистратора.");
inline const Text kNotFound = W("Фискальный регистратор не найден.");
inline const Text kSearchingAt = W("Поиск фискального регистратора: ");
inline const Text kSearchOf = W(" из ");
inline const Text kSearchStopped = W("Поиск остановлен.");
inline const Text kNoPermission =
    W("нет прав доступа к порту: добавьте пользователя в группу dialout");
inline const Text kConnectionSeparator = " - ";

// Why a port did not open, after kNoLink, the device and ": ".
inline const Text kNoSuchDevice = W("нет такого устройства");
inline const Text kPortInUse = W("порт занят другой программой");
inline const Text kNotASerialPort = W("это не последовательный порт");
inline const Text kUnknownPortName = W("имя порта не распознано");
inline const Text kSettingsRefused = W("порт не принимает настройки линии");
inline const Text kDeviceGone = W("устройство отключено");
inline const Text kConnectionRefused = W("соединение отклонено");
inline const Text kConnectionDropped = W("соединение разорвано");
inline const Text kHostNotFound = W("узел не найден");
inline const Text kConnectTimedOut = W("нет соединения за отведённое время");
inline const Text kPortFailed = W("ошибка порта");

// An answer that was refused (NAK sent, nothing of it used).
inline const Text kAnswerNoStart = W("Ответ ФР искажён: нет начала ответа.");
inline const Text kAnswerCutOff = W("Ответ ФР оборван.");
inline const Text kAnswerBadCheck = W("Ответ ФР искажён: неверная контрольная сумма.");
inline const Text kAnswerWrongCommand = W("Ответ ФР искажён: ответ на другую команду.");
// The port went away during an exchange (adapter pulled, register switched off, network
// connection lost).
inline const Text kLineLost = W("Связь с ФР потеряна: порт отключён или ФР выключен.");
inline const Text kConnectionLost = W("Связь с ФР потеряна: соединение разорвано.");

}  // namespace kvarn::msg
