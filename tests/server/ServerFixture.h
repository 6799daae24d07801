#pragma once
#include "FirebirdServer.h"
#include "LinkProxy.h"
#include "store/ServerAddress.h"
#include "store/fb/Fb.h"

#include <gtest/gtest.h>
#include <optional>

// One server for the tests of a suite; a test that finds it stopped starts it again. `Base` is
// the suite's own fixture (the window's, say).
template <class Base = ::testing::Test> class ServerTestOf : public Base {
protected:
    static inline FirebirdServer* server = nullptr;
    static void SetUpTestSuite() { server = new FirebirdServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->start()) << server->problem().toStdString(); }

    // What `save` threw of type E; a failure of the test when it went through.
    template <class E, class Save> static std::optional<E> refusal(Save&& save) {
        try {
            save();
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "the save went through";
        return std::nullopt;
    }
    // Another tool runs statements on the project as its owner, on a connection of its own.
    static void runAsOwner(const QString& name, const QByteArrayList& statements) {
        store::ServerAddress address;
        store::ServerAddress::parse(name, address);
        fb::Attachment tool;
        tool.attachServer(address.connectionString().toUtf8(),
                          {FirebirdServer::kUser, FirebirdServer::kPassword}, false, 10);
        fb::Transaction write(tool);
        write.start();
        for (const QByteArray& statement : statements)
            write.execute(statement);
        write.commit();
        tool.detach();
    }
};
using ServerTest = ServerTestOf<>;

// A project name that reaches the server through the link proxy.
inline QString throughProxy(const QString& name, const LinkProxy& proxy) {
    store::ServerAddress address;
    store::ServerAddress::parse(name, address);
    address.port = proxy.port();
    return address.connectionString();
}
