/*
 * Relays TCP bytes between clients on a kernel-chosen loopback port and the server's port, all on
 * one background thread that polls the listening socket, a wake pipe and every connected pair. The
 * test's thread sets atomic flags and writes a byte to the pipe so that poll returns at once; the
 * relay thread acts on the flags at the top of its loop or while passing bytes. cut() and
 * releaseHeld() then wait, about one second at most, for that thread to clear their flag.
 */
#include "LinkProxy.h"
#include "FirebirdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace {

// The pipe wakes the proxy's thread: a byte that cannot be written finds one already there, and
// what a drain reads only tells that it woke.
void wake(int fd, char why) {
    if (::write(fd, &why, 1) < 0)
        return;
}
void drain(int fd, char* buffer, size_t size) {
    if (::read(fd, buffer, size) < 0)
        return;
}

// All of `n` bytes, or false when the other side went.
bool sendAll(int fd, const char* data, ssize_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a peer that already closed give an error here instead of a SIGPIPE
        // that would end the test process.
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= sent;
    }
    return true;
}

} // namespace

LinkProxy::LinkProxy(int serverPort) : m_serverPort(serverPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. On any
    // failure m_port stays 0 and no thread starts, so the destructor skips the join.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(m_wake) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

LinkProxy::~LinkProxy() {
    // m_stop is set before the wake, so the woken loop sees it at its while check and leaves.
    m_stop = true;
    if (m_thread.joinable()) {
        wake(m_wake[1], 's');
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void LinkProxy::cut() {
    m_cut = true;
    wake(m_wake[1], 'c');
    // The cut is made on the proxy's thread; wait (bounded) until it is.
    for (int i = 0; i < 200 && m_cut; ++i)
        ::usleep(5000);
}

void LinkProxy::releaseHeld() {
    m_release = true;
    wake(m_wake[1], 'r');
    // 200 tries of 5 ms bound the wait to about one second.
    for (int i = 0; i < 200 && m_release; ++i)
        ::usleep(5000);
}

void LinkProxy::run() {
    auto closeAll = [this] {
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        m_pairs.clear();
    };
    char buffer[65536];
    while (!m_stop) {
        // exchange clears the flag that releaseHeld() is waiting on.
        if (m_release.exchange(false)) {
            for (int fd : m_held)
                ::close(fd);
            m_held.clear();
        }
        if (m_cut) {
            closeAll();
            m_cut = false;
        }
        // Only these pairs have entries in fds. A pair accepted later in this pass is appended
        // unrelayed at the end.
        const size_t polled = m_pairs.size();
        // fds[0] is the listener and fds[1] the pipe; pair i then sits at 2+2i (client) and 3+2i
        // (server).
        std::vector<pollfd> fds = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Pair& p : m_pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // The one-second timeout rechecks the flags even when no wake byte came.
        if (::poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        if (fds[1].revents)
            drain(m_wake[0], buffer, sizeof buffer);
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            // While refusing, the accepted client is closed at once and never reaches the server.
            const int server = client >= 0 && !m_refusing ? connectLoopback(m_serverPort) : -1;
            if (server < 0) {
                if (client >= 0)
                    ::close(client);
            } else {
                m_pairs.push_back({client, server});
                ++m_made;
            }
        }
        // Bytes one way; a side that closed ends its pair.
        std::vector<Pair> kept;
        for (size_t i = 0; i < polled; ++i) {
            const Pair p = m_pairs[i];
            // A limit reached earlier in this pass leaves the remaining pairs untouched; the top
            // of the loop closes them all.
            if (m_cut) { // a byte limit was reached: nothing more passes
                kept.push_back(p);
                continue;
            }
            bool alive = true, held = false;
            for (auto [from, to, at] :
                 {std::tuple{p.client, p.server, 2 + 2 * i}, {p.server, p.client, 3 + 2 * i}}) {
                // POLLHUP and POLLERR are included so that recv returns 0 or an error and the pair
                // ends.
                if (!alive || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                if (n > 0 && from == p.server && m_dropping) {
                    m_dropping = false; // the answer is lost with the link
                    alive = false;
                    held = m_keepServerSide;
                    break;
                }
                if (n > 0 && from == p.client && m_loseRequest.exchange(false)) {
                    alive = false;
                    held = true;
                    break;
                }
                if (n > 0 && from == p.client && m_loseAnswer.exchange(false))
                    m_dropping = true;
                const qint64 left = m_cutAfter.load();
                // With 10 bytes left and 25 received, only the first 10 are forwarded and the rest
                // discarded. m_cutAfter becomes 0, which cutMade() reports.
                if (n > 0 && left > 0 && n >= left) {
                    (void)sendAll(to, buffer, static_cast<ssize_t>(left));
                    m_cutAfter = 0;
                    m_cut = true; // every pair goes at the top of the loop
                    break;
                }
                if (n > 0 && left > 0)
                    m_cutAfter -= n;
                if (n > 0)
                    m_passed += n;
                // A recv of 0 (peer closed) or -1 ends the pair, as does a failed send.
                alive = n > 0 && sendAll(to, buffer, n);
            }
            if (alive) {
                kept.push_back(p);
            } else {
                ::close(p.client);
                if (held)
                    m_held.push_back(p.server);
                else
                    ::close(p.server);
            }
        }
        kept.insert(kept.end(), m_pairs.begin() + polled, m_pairs.end()); // accepted just now
        m_pairs = std::move(kept);
    }
    // On stop, every open pair and every held server side is closed.
    closeAll();
    for (int fd : m_held)
        ::close(fd);
}
