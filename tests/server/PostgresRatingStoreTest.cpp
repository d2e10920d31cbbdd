#include <gtest/gtest.h>

#include "PostgresRatingStore.h"
#include "ServiceFixtures.h"

using namespace keelwright;

namespace {

class PostgresRatingStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _postgres = new keelwright::testing::PostgresFixture(); }
    static void TearDownTestSuite() {
        delete _postgres;
        _postgres = nullptr;
    }
    void SetUp() override {
        if (!_postgres->Ready()) GTEST_SKIP() << _postgres->Why();
    }
    static keelwright::testing::PostgresFixture* _postgres;
};

keelwright::testing::PostgresFixture* PostgresRatingStoreTest::_postgres = nullptr;

TEST_F(PostgresRatingStoreTest, SharesRatingsBetweenStoresAndTakesAccountIdsLiterally) {
    auto one = PostgresRatingStore::Open(_postgres->Url());
    auto two = PostgresRatingStore::Open(_postgres->Url());  // the table already exists
    ASSERT_TRUE(one && two);
    const std::string hostile = "x'); DROP TABLE ratings; --";
    EXPECT_EQ(one->Load("new"), 0);
    EXPECT_TRUE(one->SaveResult(hostile, 1025, "b", 982));
    EXPECT_EQ(two->Load(hostile), 1025);
    EXPECT_EQ(two->Load("b"), 982);
    EXPECT_TRUE(two->SaveResult("b", 1000, "c", 7));
    EXPECT_EQ(one->Load("b"), 1000);
    EXPECT_EQ(one->Load("c"), 7);
    EXPECT_EQ(one->Load(hostile), 1025);
    EXPECT_TRUE(one->Connected());
}

TEST_F(PostgresRatingStoreTest, RefusesADatabaseItCannotReach) {
    EXPECT_FALSE(PostgresRatingStore::Open("postgresql://kw@127.0.0.1:1/postgres?connect_timeout=2"));
}

}  // namespace
