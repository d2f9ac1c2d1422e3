#pragma once
// Connections to a print server that are made within a deadline and given up
// at a stop, whatever the server or the name servers do: libcups' own
// connections look the server's name up, connect and set up encryption
// without a bound the program can give (a name server or a TLS handshake that
// never answers holds them for a minute or more).
#include "platform/report/cupslibrary.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace Norvak::Platform {

// When the exchanges of one question to the print server must end.
struct CupsDeadline {
    std::chrono::steady_clock::time_point end;
    std::chrono::milliseconds wait;
    std::stop_token stop;

    bool over() const { return stop.stop_requested() || std::chrono::steady_clock::now() >= end; }
    int remainingMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 1 << 30));
    }
};

// A print server as libcups names one: a host name or address and a port,
// or the path of a Unix socket.
struct CupsPlace {
    std::string host;
    int port = 0;
};

// Runs on the thread that looks up a print server's name, before the lookup;
// tests point that thread's resolver at a name server of their own.
void setCupsResolverSetUp(std::function<void()> setUp);

class ConnectionCutter;

// Connections to one print server, one at a time, each made anew: the
// server's addresses are looked up once; the encryption the server asked for
// and a sign-in made carry over to the next connection, as they do on
// libcups' own connection.
class CupsConnection {
public:
    CupsConnection(const Cups& c, const CupsDeadline& deadline, CupsPlace place);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // A new connection, the last one closed, encrypted as the settings or the
    // server ask; from then on a watch cuts it at the deadline or at the stop.
    struct Opened {
        // Null where none could be made.
        http_t* http = nullptr;
        // The deadline or the stop came first.
        bool late = false;
        // The encryption asked for could not be set up.
        bool encryption = false;
        std::string why;
    };
    Opened open();

    // The server asked for encryption (426): every connection from the next
    // on is upgraded to TLS before it carries a request, as libcups does.
    void requireEncryption() { m_upgrade = true; }
    bool encryptionRequired() const { return m_upgrade; }

    // Signs in after the server refused a request with 401, with libcups'
    // own call, which signs in with the user's own credentials on a local
    // socket; false where that would need a password, which is never asked.
    bool signIn(const char* method, const char* resource);

    const CupsPlace& place() const { return m_place; }
    // Whether every address of the server is on this computer.
    bool local() const;

private:
    void close();
    // The server as the error log names it.
    std::string placeName() const;

    const Cups& c;
    const CupsDeadline& m_deadline;
    CupsPlace m_place;
    http_addrlist_t* m_addresses = nullptr;
    std::string m_lookupFailure;
    bool m_lookupLate = false;
    bool m_upgrade = false;
    http_t* m_http = nullptr;
    // Read by libcups while it connects, and set at the stop.
    int m_cancel = 0;
    std::unique_ptr<std::stop_callback<std::function<void()>>> m_onStop;
    std::unique_ptr<ConnectionCutter> m_cutter;
};

} // namespace Norvak::Platform
