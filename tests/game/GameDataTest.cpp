/*
 * Checks how a data table treats an unknown ID: the single lookup throws an error naming the ID
 * and the table, and the list lookup leaves it out.
 */
#include <gtest/gtest.h>

#include "game/Boons/BoonDefinition.h"
#include "game/GameData.h"
#include "runtime/core/Exceptions.h"

namespace game_test {
namespace {

TEST(TableTest, MissingIdIsAKeyNotFoundErrorThatTheListLookupSkips) {
    ActorBoonDefinition a, b;
    a.id = 3;
    b.id = 9;
    GameData::Tables::Table<ActorBoonDefinition> table;
    table.SetName("Skills");
    table._collection = {&a, &b};
    EXPECT_EQ(table.GetItemWithID(9), &b);
    try {
        table.GetItemWithID(4);
        ADD_FAILURE() << "no error";
    } catch (const rt::KeyNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find(" with ID: 4 not found in table: Skills"),
                  std::string::npos)
            << e.what();
    }
    std::vector<uint16_t> ids{9, 4, 3, 9};
    // 4 is dropped, while the order asked for and the repeated 9 are kept.
    EXPECT_EQ(table.GetItemsWithID(ids), (std::vector<ActorBoonDefinition*>{&b, &a, &b}));
}

}  // namespace
}  // namespace game_test
