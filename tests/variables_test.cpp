// The table of the level variables: rows whose names follow Argo's, the formats the
// texts are made with, and the bits and slots the reader's memory is laid out by.

#include <gtest/gtest.h>

#include <cctype>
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

}  // namespace
