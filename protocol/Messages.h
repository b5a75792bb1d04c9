// The link layer's texts for the status bar, as the operator reads them.
#pragma once

#include "protocol/Cp1251.h"

namespace kvarn::msg {

inline const Text kWaitReply = W("Ждем ответ от фискального регистратора.");
inline const Text kNoAck = W("Нет ответа от ФР");
inline const Text kBusy = W("ФР занят.");
inline const Text kNoLink = W("С ФР нет связи");
inline const Text kResultPending = W("Нет связи.");
inline const Text kDefaultResult = W("Ошибка связи с фискальным регистратором.");
inline const Text kSearching = W("Поиск фискального регистратора.");
inline const Text kNotFound = W("Фискальный регистратор не найден.");
inline const Text kNoPermission =
    W("нет прав доступа к порту: добавьте пользователя в группу dialout");
inline const Text kConnectionSeparator = " - ";

}  // namespace kvarn::msg
