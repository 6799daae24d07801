#pragma once
#include <QtGlobal>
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
    // Once the client next sends something, that request reaches the server but its answer is
    // thrown away and the client's side of the link cut; the server's side is closed too unless
    // `keepServerSide` (the server then still sees its client attached).
    void loseNextAnswer(bool keepServerSide = false) {
        m_keepServerSide = keepServerSide;
        m_loseAnswer = true;
    }
    // The client's next request never reaches the server: the client's side is cut, the server's
    // kept open (the server still sees its client attached, its transaction open) until
    // releaseHeld().
    void loseNextRequest() { m_loseRequest = true; }
    void releaseHeld();
    // Once `bytes` more bytes passed either way, every connection is cut as by cut(), the byte
    // that reaches the limit being the last to pass; new connections pass again afterwards.
    void cutAfter(qint64 bytes) { m_cutAfter = bytes; }
    // Whether a cutAfter() limit was reached since it was set.
    bool cutMade() const { return m_cutAfter == 0; }
    // Bytes passed either way since the proxy began.
    qint64 bytesPassed() const { return m_passed; }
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
    std::atomic<bool> m_stop{false}, m_cut{false}, m_refusing{false}, m_loseAnswer{false},
        m_keepServerSide{false}, m_loseRequest{false}, m_release{false};
    bool m_dropping = false; // the proxy's thread only
    std::vector<int> m_held; // server sides kept open after a lost answer
    std::atomic<int> m_made{0};
    std::atomic<qint64> m_passed{0};
    std::atomic<qint64> m_cutAfter{-1}; // bytes left to pass; -1: no limit, 0: cut made
    std::vector<Pair> m_pairs;          // the proxy's thread only
    std::thread m_thread;
};
