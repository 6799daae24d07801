#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP link between the client and the test's server, on 127.0.0.1, that the test can cut: every
// connection through it passes bytes both ways until cut() closes them all at once. While it
// refuses, a new connection is closed as soon as it comes (a server out of reach); otherwise new
// connections pass again after a cut, as a network that came back.
class LinkProxy {
public:
    explicit LinkProxy(int serverPort);
    ~LinkProxy();
    LinkProxy(const LinkProxy&) = delete;
    LinkProxy& operator=(const LinkProxy&) = delete;

    int port() const { return m_port; }
    void cut();
    void setRefusing(bool refusing) { m_refusing = refusing; }
    int connectionsMade() const { return m_made; }

private:
    void run();

    struct Pair {
        int client, server;
    };
    int m_serverPort;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false}, m_cut{false}, m_refusing{false};
    std::atomic<int> m_made{0};
    std::vector<Pair> m_pairs; // the proxy's thread only
    std::thread m_thread;
};
