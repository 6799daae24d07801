#pragma once
#include "FirebirdServer.h"

#include <gtest/gtest.h>

// One server for the tests of a suite; a test that finds it stopped starts it again.
class ServerTest : public ::testing::Test {
protected:
    static inline FirebirdServer* server = nullptr;
    static void SetUpTestSuite() { server = new FirebirdServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->start()) << server->problem().toStdString(); }
};
