/*
 * Holds the register models' names, layouts and sample receipts as UTF-8 constant tables, and
 * converts them with W into Text only on first use. Each accessor keeps its result in a
 * function-local static, so the returned references stay valid and every later call reuses the
 * same vectors. ModelRowFor searches ModelTable for an exact name and gives the default row for
 * any name it does not find. AdaptToModel in Models.cpp uses that row's layout and offers its
 * sample.
 */
#include "operations/Layout.h"

#include <array>

namespace kvarn {

namespace {

// Layout columns: LineWidth, BoldWidth, LineFrameSize, BoldFrameSize, BarMarkPos, BarEnd.
constexpr PrintLayout k40{40, 20, 49, 29, 25, 44};
// This layout differs from k40 only in the bar's middle mark, which sits two positions earlier.
constexpr PrintLayout k40Gelvo{40, 20, 49, 29, 23, 44};
constexpr PrintLayout k50{50, 25, 59, 34, 26, 58};
constexpr PrintLayout k48{48, 24, 57, 33, 31, 56};

// The constant form of a ModelRow: the name is still UTF-8 here, and MakeRow converts it with W.
struct RowSource {
    const char* name;  // UTF-8 here
    PrintLayout layout;
    std::optional<Sample> sample;
};

// The search runs in this order and takes the first exact match, so a repeated name would be
// hidden behind the earlier row. A row without a sample gets a layout but offers no sample text.
// Three of these names do not appear in kBoxItems.
constexpr RowSource kRows[] = {
    {"КВАРН-ФР-Ф", k40, Sample::Kvarn40},
    {"КВАРН-ФР-К", k40, Sample::Kvarn40},
    {"КВАРН-950-К", k40, std::nullopt},
    {"ГЕЛВО-ФР-К", k40Gelvo, Sample::Gelvo40},
    {"АСПД ГЕЛВО-ПРИНТ", k40Gelvo, Sample::Gelvo40},
    {"КВАРН-МИНИ-ФР-К", k50, Sample::Mini50},
    {"КВАРН-КОМБО-ФР-К", k48, Sample::Combo48},
    {"КВАРН-М-ФР-К", k48, Sample::KvarnM48},
    {"АСПД КВАРН-М", k48, Sample::KvarnM48},
    {"ВИЛТ-01К", k48, std::nullopt},
    {"КВАРН-КИОСК-ФР-К", k48, std::nullopt},
    {"КВАРН-LIGHT-ФР-К", k40, std::nullopt},
};

// Its empty name never matches a table row. ModelRowFor returns it for any name that matches no
// row, including the empty name from a short device reply, so an unknown model prints with k40 and
// the Kvarn40 sample.
constexpr RowSource kDefaultRow = {"", k40, Sample::Kvarn40};

// The box order is independent of kRows, so reordering one list does not reorder the other.
constexpr const char* kBoxItems[] = {
    "КВАРН-ФР-Ф",   "КВАРН-ФР-К",      "КВАРН-КОМБО-ФР-К", "КВАРН-LIGHT-ФР-К", "КВАРН-М-ФР-К",
    "АСПД КВАРН-М", "КВАРН-МИНИ-ФР-К", "ГЕЛВО-ФР-К",       "АСПД ГЕЛВО-ПРИНТ",
};

// The samples, line for line; trailing blanks are part of the text.
constexpr const char* kKvarn40[] = {
    "          ООО \"ОБРАЗЕЦ\"",
    "        ",
    "ККМ 000012354 ИНН 001234567890 #2222",
    "10.11.11 18:22        Кассир Иванова",
    "ПРОДАЖА                        №1234",
    " Кефир                        =25.00",
    " Сметана                      =55.00",
    " Творог                       =20.00",
    "ВСЕГО:   ",
    "                             _100.00",
    "!ИТОГ       _100.00",
    " НАЛИЧНЫМИ                   _500.00",
    "СДАЧА                        _400.00",
    "?===================================",
    "                    ЭКЛЗ 1234567890",
    "                    00005584 #237028",
};

// Also the sample of the KVARN-M models: the two hold the same text.
constexpr const char* kCombo48[] = {
    "               ООО \"ОБРАЗЕЦ\"",
    "",
    "ККМ 000012354             ИНН 001234567890 #2222",
    "10.11.11 18:22                          КАССИР 1",
    "ПРОДАЖА                                    №1234",
    " Кефир                                    =25.00",
    " Сметана                                  =55.00",
    " Творог                                   =20.00",
    "ВСЕГО:   ",
    "                                         _100.00",
    "!ИТОГ             _500.00",
    " НАЛИЧНЫМИ                              _1000.00",
    "СДАЧА                                    _500.00",
    "?================серая полоса===================",
    "        ЭКЛЗ 1234567890",
    "        00005584 #237028",
};

// A leading '!' marks a bold line and a leading '?' marks the stripe line. PrintLineFrame reads
// these marks when the sample is printed, so they are not printed as text.
constexpr const char* kMini50[] = {
    "               ООО \"ОБРАЗЕЦ\"",
    "",
    "ККМ 00012354 ИНН 001234567890 10.11.11 18:22 №2222",
    "ПРОДАЖА                             КАССИР 1 #1234",
    " Кефир                                      =25.00",
    " Сметана                                    =55.00",
    " Творог                                     =20.00",
    "ВСЕГО:   ",
    "                                           _100.00",
    "!ИТОГ              _500.00",
    " НАЛИЧНЫМИ                                _1000.00",
    "СДАЧА                                      _500.00",
    "?================серая полоса=====================",
    "          ЭКЛЗ 1234567890",
    "          00005584 #237028",
};

// Its last line is empty.
constexpr const char* kGelvo40[] = {
    "          ООО \"ОБРАЗЕЦ\"",
    "        ",
    "К 00012354 ИНН 001234567890#2222",
    "10.11.11 18:22    Кассир Иванова",
    "ПРОДАЖА                    №1234",
    " Кефир                    =25.00",
    " Сметана                  =55.00",
    " Творог                   =20.00",
    "ВСЕГО:   ",
    "                         _100.00",
    "!ИТОГ     _100.00",
    " НАЛИЧНЫМИ               _500.00",
    "СДАЧА                    _400.00",
    "?===============================",
    "                ЭКЛЗ 1234567890",
    "                00005584 #237028",
    "",
};

// The array size is deduced, so each sample keeps its own line count; for example, kGelvo40 gives
// 17 lines, the empty one included.
template <size_t N>
std::vector<Text> Lines(const char* const (&source)[N]) {
    std::vector<Text> lines;
    for (const char* line : source) lines.push_back(W(line));
    return lines;
}

ModelRow MakeRow(const RowSource& r) {
    return {W(r.name), r.layout, r.sample};
}

}  // namespace

// Built once on first call; static initialisation also makes that first build happen only once
// when threads call it together.
const std::vector<ModelRow>& ModelTable() {
    static const auto table = [] {
        std::vector<ModelRow> rows;
        for (const RowSource& r : kRows) rows.push_back(MakeRow(r));
        return rows;
    }();
    return table;
}

// The comparison is byte for byte on the converted names, so the queried name must be in the same
// encoding that W produces.
const ModelRow& ModelRowFor(const Text& name) {
    static const ModelRow fallback = MakeRow(kDefaultRow);
    for (const ModelRow& row : ModelTable())
        if (row.name == name) return row;
    return fallback;
}

const std::vector<Text>& ModelBoxItems() {
    static const auto items = [] {
        std::vector<Text> v;
        for (const char* item : kBoxItems) v.push_back(W(item));
        return v;
    }();
    return items;
}

// The initializer follows the order of the Sample enumerators, which is why kCombo48 appears twice
// (for Combo48 and KvarnM48). Adding an enumerator needs an entry at the same position, otherwise
// at() throws std::out_of_range.
const std::vector<Text>& SampleLines(Sample sample) {
    static const std::array<std::vector<Text>, 5> samples = {
        Lines(kKvarn40), Lines(kCombo48), Lines(kCombo48), Lines(kMini50), Lines(kGelvo40)};
    return samples.at(size_t(sample));
}

Text SampleText(Sample sample) {
    Text text;
    // Every line gets a break, so the trailing break adds no line under MemoLines' rule, while the
    // empty last line of Gelvo40 still stays a line.
    for (const Text& line : SampleLines(sample)) text += line + "\n";
    return text;
}

}  // namespace kvarn
