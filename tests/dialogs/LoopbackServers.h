/*
 * Gives tests two small web servers inside the test process, so that download code can meet good,
 * cut-off, stalled, oversized and untrusted replies. Both run a thread that accepts a connection,
 * reads the request head with the shared helper, answers with canned text and closes the
 * connection before taking the next. The test thread shares the plain server's settings and
 * recorded paths with that thread under a lock; the encrypted server has a fixed answer and atomic
 * counters.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <functional>

namespace fmtest
{
/** Reads a request head (up to the blank line) from a connected socket; empty when the client sent none. */
inline juce::String readRequestHead (const std::function<int (char*, int)>& read)
{
    // One read may bring just a part of the head, and the blank line itself can be split over two
    // reads, so the whole text so far is searched. A read of zero or less ends the loop and
    // returns what has come, perhaps cut short. At 200 reads of 1024 bytes it gives up.
    juce::MemoryOutputStream head;
    char buffer[1024];
    for (int tries = 0; tries < 200 && !head.toString().contains ("\r\n\r\n"); ++tries)
    {
        const auto n = read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        head.write (buffer, (size_t) n);
    }
    return head.toString();
}

/** The path of a request line ("GET /x.json HTTP/1.1" gives "/x.json"). */
inline juce::String requestPath (const juce::String& head)
{
    // The example is cut to "GET /x.json HTTP/1.1", then "/x.json HTTP/1.1", then "/x.json". An
    // empty head has no space in it and gives an empty path.
    return head.upToFirstOccurrenceOf ("\r\n", false, false)
        .fromFirstOccurrenceOf (" ", false, false)
        .upToFirstOccurrenceOf (" ", false, false);
}

/** An HTTP server on 127.0.0.1 inside the test process that answers every request in one of a few canned ways. It
    serves one connection at a time and never sends anything anywhere but to its own clients. */
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        reply,      // status line, headers and body as set
        earlyClose, // a 200 head announcing more body than is sent, then the connection closes
        silence,    // accepts and reads the request, then says nothing until the client gives up
        oversized   // a 200 reply whose body is 2 MB of a JSON string
    };

    LoopbackHttpServer()
        : juce::Thread ("loopback http")
    {
        // Port 0 lets the system pick a free port, which getPort() then asks for. The listener has
        // to exist before the thread starts, since run() waits on it at once.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        // The thread has to end before the members it uses are destroyed. The 10 s allowed are
        // longer than the 2 s that run() waits for a piece of a request.
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (getPort()) + path; }

    void setMode (Mode newMode)
    {
        const juce::ScopedLock sl (lock);
        mode = newMode;
    }

    void setReply (int status, const juce::String& body, const juce::String& extraHeaders = {})
    {
        const juce::ScopedLock sl (lock);
        // Setting a reply also leaves the other modes. The fields change under one lock and run()
        // copies them under it, so a request gets the old answer or the new one, not a mix. Extra
        // header lines must end in "\r\n", because serve() puts the blank line straight after
        // them.
        mode = Mode::reply;
        replyStatus = status;
        replyBody = body;
        replyHeaders = extraHeaders;
    }

    juce::StringArray getRequestedPaths() const
    {
        const juce::ScopedLock sl (lock);
        return paths;
    }

    int getNumRequests() const { return getRequestedPaths().size(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;

            // A client that sends nothing for 2 s makes this return -1, which ends the reading;
            // the connection is still recorded, if need be with an empty path.
            const auto head = readRequestHead (
                [&] (char* b, int n)
                { return client->waitUntilReady (true, 2000) == 1 ? client->read (b, n, false) : -1; });
            Mode current;
            int status;
            juce::String body, headers;
            {
                const juce::ScopedLock sl (lock);
                // The path is noted before the answer goes out, so a test that has its reply finds
                // the request in the list. Serving happens outside the lock, or a silent
                // connection would block setMode() and getRequestedPaths() while it lasts.
                paths.add (requestPath (head));
                current = mode;
                status = replyStatus;
                body = replyBody;
                headers = replyHeaders;
            }

            serve (*client, current, status, body, headers);
        }
    }

    void serve (juce::StreamingSocket& client, Mode current, int status, const juce::String& body,
                const juce::String& headers)
    {
        auto send = [&] (const juce::String& text)
        { return client.write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()) >= 0; };

        switch (current)
        {
        case Mode::reply:
            // Content-Length counts UTF-8 bytes, not characters, because send() writes bytes.
            send ("HTTP/1.1 " + juce::String (status) + " " + reasonFor (status) + "\r\n" +
                  "Content-Type: application/json\r\nContent-Length: " + juce::String (body.getNumBytesAsUTF8()) +
                  "\r\nConnection: close\r\n" + headers + "\r\n" + body);
            break;

        case Mode::earlyClose:
            send ("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n{\"Linux\": {\"version\": ");
            break;

        case Mode::silence:
        {
            // Hold the connection until the client gives up (or the test ends).
            char buffer[256];
            // 600 waits of 50 ms hold the client for up to 30 s. A ready socket that yields no
            // bytes means the client has closed it.
            for (int i = 0; i < 600 && !threadShouldExit(); ++i)
            {
                const auto ready = client.waitUntilReady (true, 50);
                if (ready < 0 || (ready == 1 && client.read (buffer, (int) sizeof (buffer), false) <= 0))
                    break;
            }
            break;
        }

        case Mode::oversized:
        {
            const int size = 2 << 20;
            if (!send ("HTTP/1.1 200 OK\r\nContent-Length: " + juce::String (size) + "\r\nConnection: close\r\n\r\n"))
                break;
            juce::String chunk = "{\"pad\": \"" + juce::String::repeatedString ("x", 65536 - 10);
            auto sent = 0;
            // The bytes the socket really took are counted, so a short write costs one more round;
            // with full writes, 32 rounds of 65536 make 2097152. A client that hangs up early
            // makes write() fail, which ends the loop.
            while (sent < size && !threadShouldExit())
            {
                const auto n = client.write (chunk.toRawUTF8(), juce::jmin (65536, size - sent));
                if (n <= 0)
                    break;
                sent += n;
                chunk = juce::String::repeatedString ("x", 65536);
            }
            break;
        }
        }
        client.close();
    }

    static juce::String reasonFor (int status)
    {
        switch (status)
        {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
        }
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    Mode mode = Mode::reply;
    int replyStatus = 200;
    juce::String replyBody, replyHeaders;
    juce::StringArray paths;
};

/** An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate (for the name and the address
    127.0.0.1): a client that verifies certificates must refuse it; one that does not gets a 200 reply with a
    newer version in it. Counts the connections it accepted and the TLS handshakes that completed. */
class LoopbackHttpsServer : private juce::Thread
{
public:
    LoopbackHttpsServer (juce::String replyBody)
        : juce::Thread ("loopback https")
        , body (std::move (replyBody))
    {
        key = EVP_EC_gen ("P-256");
        certificate = X509_new();
        ASN1_INTEGER_set (X509_get_serialNumber (certificate), 1);
        X509_gmtime_adj (X509_getm_notBefore (certificate), -60);
        X509_gmtime_adj (X509_getm_notAfter (certificate), 3600);
        X509_set_pubkey (certificate, key);
        auto* name = X509_get_subject_name (certificate);
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, (const unsigned char*) "127.0.0.1", -1, -1, 0);
        // Naming the subject as issuer as well, and signing with the certificate's own key below,
        // makes it self-signed.
        X509_set_issuer_name (certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb (&context);
        X509V3_set_ctx (&context, certificate, certificate, nullptr, nullptr, 0);
        if (auto* altName = X509V3_EXT_conf_nid (nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"))
        {
            X509_add_ext (certificate, altName, -1);
            X509_EXTENSION_free (altName);
        }
        // Signing comes last, since the signature covers the fields and the extension set above.
        X509_sign (certificate, key, EVP_sha256());

        context_ = SSL_CTX_new (TLS_server_method());
        SSL_CTX_use_certificate (context_, certificate);
        SSL_CTX_use_PrivateKey (context_, key);

        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackHttpsServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
        // The thread makes its TLS sessions from this context, so it is freed after the thread has
        // stopped.
        SSL_CTX_free (context_);
        X509_free (certificate);
        EVP_PKEY_free (key);
    }

    juce::String url (const juce::String& path) const
    {
        return "https://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    int getNumConnections() const { return connections.load(); }
    int getNumHandshakes() const { return handshakes.load(); }

    /** Connects as a client that does not verify the peer and returns the reply's status line. */
    juce::String fetchWithoutVerification (const juce::String& path) const
    {
        juce::StreamingSocket socket;
        if (!socket.connect ("127.0.0.1", listener.getBoundPort(), 3000))
            return {};

        auto* clientContext = SSL_CTX_new (TLS_client_method());
        SSL_CTX_set_verify (clientContext, SSL_VERIFY_NONE, nullptr);
        auto* ssl = SSL_new (clientContext);
        SSL_set_fd (ssl, socket.getRawSocketHandle());

        juce::String statusLine;
        if (SSL_connect (ssl) == 1)
        {
            const juce::String request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            SSL_write (ssl, request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
            char buffer[512] = {};
            // One read is enough for the status line, "HTTP/1.1 200 OK". A failed connect,
            // handshake or read returns an empty string.
            const auto n = SSL_read (ssl, buffer, (int) sizeof (buffer) - 1);
            if (n > 0)
                statusLine = juce::String (buffer, (size_t) n).upToFirstOccurrenceOf ("\r\n", false, false);
            SSL_shutdown (ssl);
        }

        SSL_free (ssl);
        SSL_CTX_free (clientContext);
        return statusLine;
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++connections;

            auto* ssl = SSL_new (context_);
            SSL_set_fd (ssl, client->getRawSocketHandle());
            if (SSL_accept (ssl) == 1)
            {
                // Counted before the reply is written, so a client that has read its reply finds
                // its handshake in the count.
                ++handshakes;
                readRequestHead ([ssl] (char* b, int n) { return SSL_read (ssl, b, n); });
                const auto reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   juce::String (body.getNumBytesAsUTF8()) + "\r\nConnection: close\r\n\r\n" + body;
                SSL_write (ssl, reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
                SSL_shutdown (ssl);
            }
            SSL_free (ssl);
            // A refused handshake leaves entries in this thread's OpenSSL error queue, which could
            // be mistaken for errors of the next connection.
            ERR_clear_error();
            client->close();
        }
    }

    juce::String body;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    SSL_CTX* context_ = nullptr;
    juce::StreamingSocket listener;
    std::atomic<int> connections{0}, handshakes{0};
};
} // namespace fmtest
