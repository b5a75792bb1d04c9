// The operations' own texts: dialog messages, status labels and the tables that name the
// register's modes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn::msg {

// W converts each text from UTF-8 to Windows-1251 while globals are initialised; its reverse table
// is a function-local static, so it is built on first use in any initialisation order.
inline const Text kStartCaption = W("Кварн-ФР  ПЕЧАТЬ v2.1");
inline const Text kCaptionSuffix = W("  ПЕЧАТЬ");
inline const Text kNoDate = W("Нет даты!");
inline const Text kNoTime = W("Нет времени!");
inline const Text kNoText = W("Нет текста для печати!");
inline const Text kBadDateForm = W("Дата пишется как ДД.ММ.ГГ или ДД.ММ.ГГГГ:");
inline const Text kBadYear = W("Год должен быть от 2000 до 2099:");
inline const Text kBadMonth = W("Нет такого месяца:");
inline const Text kBadDay = W("Нет такого дня в этом месяце:");
inline const Text kBadTimeForm = W("Время пишется как ЧЧ:ММ:СС или ЧЧ:ММ:");
inline const Text kBadTime = W("Нет такого времени суток:");
inline const Text kSpeedNotInList = W("Скорости обмена нет в списке:");
inline const Text kBadTimeout = W("Таймаут должен быть от 0 до 15000:");
inline const Text kNoStatusReply = W("Нет ответа на команду СОСТОЯНИЕ.");
inline const Text kFileSaved = W("Файл  сохранен.");
inline const Text kMessageCaption = W("Сообщение");
inline const Text kResetQuestion = W("Выполнить технологическое обнуление ФР?");
inline const Text kModelBoxStart = W("Модель");

// Status lines: label, then value, with the blanks exactly as printed.
inline const Text kModeLabel = W("РЕЖИМ ФР -");
inline const Text kSubModeLabel = W("ПОДРЕЖИМ ФР -");
inline const Text kDateLabel = W("ДАТА В ФР  ");
inline const Text kTimeLabel = W("ВРЕМЯ В ФР  ");
inline const Text kSerialLabel = W("ЗАВ.НОМЕР  ");
inline const Text kTaxpayerLabel = W("ИНН  ");
// This text takes the number's place after kTaxpayerLabel, so its leading blank adds to the
// label's two.
inline const Text kTaxpayerMissing = W(" НЕ ВВЕДЕН");

using CodeTable = std::vector<std::pair<std::string, Text>>;

// Keys are compared as strings with ByteHex of the mode byte; a code missing from the table is
// shown as that hex text itself.
inline const CodeTable kModes = {
    {"01", W("Выдача данных.")},
    {"02", W("Открытая смена,24 часа не кончились.")},
    {"03", W("Открытая смена,24 часа кончились.")},
    {"04", W("Закрытая смена.")},
    {"05", W("Блокировка по неправильному паролю НП.")},
    {"06", W("Ожидание подтверждения ввода даты.")},
    {"07", W("Разрешение изменения положения десятичной точки.")},
    {"08", W("Открытый документ.")},
    {"09", W("Режим разрешения тех.обнуления.")},
};

// The sub-mode byte is looked up the same way, so any sub-mode above 03h shows as its hex text.
inline const CodeTable kSubModes = {
    {"00", W("Бумага есть.")},
    {"01", W("Пассивное отсутствие бумаги.")},
    {"02", W("Активное отсутствие бумаги.")},
    {"03", W("После активного отсутствия бумаги.")},
};

}  // namespace kvarn::msg
