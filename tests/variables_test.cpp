// The table of the level variables: rows whose names follow Argo's, the formats the
// texts are made with, and the bits and slots the reader's memory is laid out by.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>
#include <set>
#include <string>

#include "reader/protocol.h"
#include "variables/variables.h"

namespace {

TEST(Variables, EachRowNamesItsPartnersAndColumnAsArgoDoes) {
    std::set<std::string> names, columns;
    for (const VariableDescription& v : LEVEL_VARIABLES) {
        const std::string name = v.name;
        SCOPED_TRACE(name);
        EXPECT_EQ(v.shape, VariableShape::PerLevel);
        EXPECT_EQ(v.qc, name + "_QC");
        EXPECT_EQ(v.adjusted, name + "_ADJUSTED");
        EXPECT_EQ(v.adjusted_qc, name + "_ADJUSTED_QC");
        EXPECT_EQ(v.adjusted_error, name + "_ADJUSTED_ERROR");
        EXPECT_EQ(partner_name(v, LevelPartner::Adjusted), v.adjusted);
        EXPECT_EQ(partner_name(v, LevelPartner::Qc), v.qc);
        EXPECT_EQ(partner_name(v, LevelPartner::AdjustedQc), v.adjusted_qc);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(v.column, lower);
        EXPECT_NE(std::string(v.units), "");
        EXPECT_TRUE(names.insert(name).second) << "a second row of the same variable";
        EXPECT_TRUE(columns.insert(v.column).second) << "a second column of the same name";
        EXPECT_EQ(level_variable_row(name), static_cast<size_t>(&v - LEVEL_VARIABLES));
    }
    EXPECT_EQ(level_variable_row("DOXY"), LEVEL_VARIABLE_COUNT);
    EXPECT_EQ(level_variable_row("pres"), LEVEL_VARIABLE_COUNT) << "names are matched as the file spells them";
}

// The first rows are the level table's columns, in their order and formats: "%6.1f",
// "%6.3f", "%6.3f" in the pane and the CSV alike.
TEST(Variables, FirstRowsAreTheLevelTablesColumns) {
    struct Expected {
        size_t row;
        const char* name;
        int width, decimals;
    };
    for (const Expected& e : {Expected{PRES, "PRES", 6, 1}, Expected{TEMP, "TEMP", 6, 3}, Expected{PSAL, "PSAL", 6, 3}}) {
        const VariableDescription& v = LEVEL_VARIABLES[e.row];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(v.name, e.name);
        EXPECT_EQ(v.storage, VariableStorage::Float);
        EXPECT_EQ(v.csv.width, e.width);
        EXPECT_EQ(v.csv.decimals, e.decimals);
        EXPECT_EQ(v.pane.width, e.width);
        EXPECT_EQ(v.pane.decimals, e.decimals);
    }
    EXPECT_EQ(PRES, 0u);
    EXPECT_EQ(TEMP, 1u);
    EXPECT_EQ(PSAL, 2u);
}

// Every bit and slot belongs to exactly one array, so no two arrays share memory and a
// request names each variable with one bit.
TEST(Variables, BitsAndSlotsGiveEachArrayItsOwn) {
    VariableSet seen = 0;
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        EXPECT_EQ(seen & variable_bit(row), 0u);
        seen |= variable_bit(row);
    }
    EXPECT_EQ(seen, ALL_LEVEL_VARIABLES);

    std::set<int> slots = {QSLOT_DATA_MODE, QSLOT_POSITION_QC, QSLOT_JULD_QC, QSLOT_CYCLE_NUMBER, QSLOT_DIRECTION,
                           QSLOT_JULD, QSLOT_ROW_MODES};
    for (LevelPartner partner : LEVEL_PARTNERS)
        for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
            const int slot = level_quality_slot(partner, row);
            EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " taken twice";
            EXPECT_EQ(quality_bit(partner, row), 1u << slot);
        }
    EXPECT_EQ(slots.size(), static_cast<size_t>(QSLOT_COUNT));
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), QSLOT_COUNT - 1);

    // The level arrays lie between the header table and JULD, a whole array each.
    const uint32_t n_prof = 7, n_levels = 5000;
    const ArrayLayout layout = array_layout(n_prof, n_levels);
    for (size_t row = 0; row < LEVEL_VARIABLE_COUNT; ++row) {
        const int slot = level_slot(row);
        ASSERT_LT(slot + 1, SLOT_COUNT);
        EXPECT_GE(layout.offset[slot + 1] - layout.offset[slot], size_t{n_prof} * n_levels * sizeof(float));
    }
    EXPECT_EQ(level_slot(0), SLOT_LONGITUDE + 1);
    EXPECT_EQ(level_slot(LEVEL_VARIABLE_COUNT - 1) + 1, SLOT_JULD);
}

// A variable named at run time: its row's partners, column and format where it has one,
// else Argo's partner names, its name in lower case and the shortest form.
TEST(Variables, NamedVariablesTakeTheirRowOrArgosNames) {
    const NamedVariable temp = describe_named_variable("TEMP");
    EXPECT_EQ(temp.adjusted_qc, "TEMP_ADJUSTED_QC");
    EXPECT_EQ(temp.column, "temp");
    EXPECT_EQ(temp.csv.decimals, LEVEL_VARIABLES[TEMP].csv.decimals);
    EXPECT_EQ(temp.csv.width, LEVEL_VARIABLES[TEMP].csv.width);
    const NamedVariable chla = describe_named_variable("CHLA");
    EXPECT_EQ(chla.csv.decimals, 5);
    EXPECT_EQ(describe_named_variable("BBP700").csv.decimals, SHORTEST_FORMAT.decimals);
    const NamedVariable other = describe_named_variable("DOWN_IRRADIANCE380");
    EXPECT_EQ(other.qc, "DOWN_IRRADIANCE380_QC");
    EXPECT_EQ(other.adjusted, "DOWN_IRRADIANCE380_ADJUSTED");
    EXPECT_EQ(other.adjusted_qc, "DOWN_IRRADIANCE380_ADJUSTED_QC");
    EXPECT_EQ(other.column, "down_irradiance380");
    EXPECT_LT(other.csv.decimals, 0);
    for (const VariableDescription& row : NAMED_LEVEL_VARIABLES) {
        EXPECT_EQ(level_variable_row(row.name), LEVEL_VARIABLE_COUNT) << row.name << " is a level row too";
        EXPECT_EQ(std::string(row.qc), std::string(row.name) + "_QC");
        EXPECT_EQ(std::string(row.adjusted_qc), std::string(row.name) + "_ADJUSTED_QC");
    }
}

// A derived row: a sound name of no read row, at least 5 significant digits over the
// ocean's range (4 decimals), and inputs that are level rows, each named once.
TEST(Variables, DerivedRowsAreMadeOfLevelRows) {
    for (const DerivedVariableDescription& row : DERIVED_LEVEL_VARIABLES) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(is_named_variable_name(row.name, std::strlen(row.name) + 1));
        EXPECT_EQ(level_variable_row(row.name), LEVEL_VARIABLE_COUNT);
        for (const VariableDescription& named : NAMED_LEVEL_VARIABLES) EXPECT_STRNE(named.name, row.name);
        EXPECT_EQ(derived_variable(row.name), &row);
        EXPECT_EQ(describe_named_variable(row.name).column, row.column);
        EXPECT_GE(describe_named_variable(row.name).csv.decimals, 4);
        std::set<std::string> inputs;
        for (const char* input : row.inputs) {
            EXPECT_LT(level_variable_row(input), LEVEL_VARIABLE_COUNT) << input;
            inputs.insert(input);
        }
        EXPECT_EQ(inputs.size(), row.inputs.size());
    }
    EXPECT_EQ(derived_variable("TEMP"), nullptr);
    EXPECT_EQ(derived_variable("theta"), nullptr);  // names are exact, as the file's are
}

// Names as the go-on carries them: bounded, of letters, digits and '_', a letter first.
TEST(Variables, NamedVariableNamesAndTheGoOnAreChecked) {
    struct Case {
        std::string name;
        bool sound;
    } cases[] = {{"DOXY", true}, {"BBP700", true}, {"a_1", true}, {std::string(NAMED_NAME_LONGEST, 'A'), true},
                 {"", false}, {"1DOXY", false}, {"_DOXY", false}, {"DO XY", false}, {"DOXY/", false},
                 {std::string(NAMED_NAME_LONGEST + 1, 'A'), false}};
    for (const Case& c : cases) EXPECT_EQ(is_named_variable_name(c.name.c_str(), c.name.size() + 1), c.sound) << c.name;
    // Unterminated within its field: its length counts to the field's end.
    char field[NAMED_NAME_SIZE];
    std::memset(field, 'A', sizeof field);
    EXPECT_FALSE(is_named_variable_name(field, sizeof field));

    ReaderGoOn go_on;
    EXPECT_TRUE(named_go_on_valid(go_on));
    go_on.named_count = 2;
    std::strcpy(go_on.named[0], "DOXY");
    EXPECT_FALSE(named_go_on_valid(go_on)) << "the second name is empty";
    std::strcpy(go_on.named[1], "CHLA");
    EXPECT_TRUE(named_go_on_valid(go_on));
    go_on.named_partners = NAMED_ADJUSTED | NAMED_FLAGS | NAMED_MODES | 8;
    EXPECT_FALSE(named_go_on_valid(go_on));
    go_on.named_partners = NAMED_ADJUSTED | NAMED_FLAGS;
    go_on.named_count = NAMED_MOST + 1;
    EXPECT_FALSE(named_go_on_valid(go_on));
    std::memset(go_on.named[1], 'B', NAMED_NAME_SIZE);
    go_on.named_count = 2;
    EXPECT_FALSE(named_go_on_valid(go_on));
}

// Each named array of an export lies after the others, whole, on pages of its own.
TEST(Variables, NamedArraysFollowTheExportsOthers) {
    const uint32_t n_prof = 3, n_levels = 1001;
    const size_t values = size_t{n_prof} * n_levels;
    const ExportLayout plain = export_layout(n_prof, n_levels, QUALITY_ALL);
    const ExportLayout named = export_layout(n_prof, n_levels, QUALITY_ALL, 2, NAMED_ADJUSTED | NAMED_FLAGS);
    EXPECT_EQ(named.named_at, plain.size);
    std::vector<std::pair<size_t, size_t>> arrays;  // offset, bytes
    for (uint32_t k = 0; k < 2; ++k) {
        arrays.push_back({named.named.values[k], values * sizeof(double)});
        arrays.push_back({named.named.adjusted[k], values * sizeof(double)});
        arrays.push_back({named.named.qc[k], values});
        arrays.push_back({named.named.adjusted_qc[k], values});
    }
    std::sort(arrays.begin(), arrays.end());
    for (size_t i = 0; i < arrays.size(); ++i) {
        EXPECT_EQ(arrays[i].first % 4096, 0u);
        const size_t end = i + 1 < arrays.size() ? arrays[i + 1].first : named.named.size;
        EXPECT_GE(end - arrays[i].first, arrays[i].second) << "array " << i;
    }
    EXPECT_EQ(named.size, named.named_at + named.named.size);
    EXPECT_EQ(export_layout(n_prof, n_levels, QUALITY_ALL, 2, 0).named.size, 2 * ((values * 8 + 4095) / 4096 * 4096));
}

}  // namespace
