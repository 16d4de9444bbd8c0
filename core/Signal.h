/*
 * Keeps a list of callbacks and calls them in the order they were connected. The list sits in a
 * shared state object that the signal owns and each Connection refers to weakly, so a handle may
 * outlive its signal. The state's mutex guards changes to the list, while emission works through a
 * copy with the mutex released, which is why a slot may connect or disconnect during a call.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace krm
{
/** A minimal signal/slot pair: a Signal holds callbacks, connect() hands back a Connection, and a
    ScopedConnection disconnects when it goes out of scope. Slots may disconnect themselves (or others)
    while the signal is being emitted; slots connected during an emission are first called next time.

    Emission copies the slot list, so it allocates: signals are for message-thread notifications
    (settings changes, effects joining or leaving the chain), never for the audio thread.
*/
template <typename... Args>
class Signal
{
    struct Slot
    {
        std::function<void (Args...)> callback;
        // Checked again before each call, since an emission under way still has a removed slot in
        // its copied list.
        bool connected = true;
    };

    struct State
    {
        std::mutex lock;
        std::vector<std::shared_ptr<Slot>> slots;
    };

public:
    class Connection
    {
    public:
        Connection() = default;

        void disconnect()
        {
            // If the signal is gone, only the handle is cleared. Clearing it also makes a repeated
            // call do nothing.
            if (auto state = owner.lock())
            {
                std::lock_guard<std::mutex> guard (state->lock);
                if (auto s = slot.lock())
                {
                    s->connected = false;
                    auto& v = state->slots;
                    v.erase (std::remove (v.begin(), v.end(), s), v.end());
                }
            }
            owner.reset();
            slot.reset();
        }

        bool isConnected() const
        {
            auto s = slot.lock();
            return s != nullptr && s->connected && !owner.expired();
        }

    private:
        friend class Signal;
        Connection (std::weak_ptr<State> o, std::weak_ptr<Slot> s)
            : owner (std::move (o))
            , slot (std::move (s))
        {
        }

        std::weak_ptr<State> owner;
        std::weak_ptr<Slot> slot;
    };

    class ScopedConnection
    {
    public:
        ScopedConnection() = default;
        ScopedConnection (Connection c)
            : connection (std::move (c))
        {
        }
        // The source is left empty, so its destructor does not cut the moved connection.
        ScopedConnection (ScopedConnection&& other) noexcept
            : connection (std::exchange (other.connection, {}))
        {
        }
        ScopedConnection& operator= (ScopedConnection&& other) noexcept
        {
            // Without this check a self-assignment would disconnect the live slot.
            if (this != &other)
            {
                connection.disconnect();
                connection = std::exchange (other.connection, {});
            }
            return *this;
        }
        ScopedConnection& operator= (Connection c)
        {
            connection.disconnect();
            connection = std::move (c);
            return *this;
        }
        ScopedConnection (const ScopedConnection&) = delete;
        ScopedConnection& operator= (const ScopedConnection&) = delete;
        ~ScopedConnection() { connection.disconnect(); }

        void disconnect() { connection.disconnect(); }
        bool isConnected() const { return connection.isConnected(); }

    private:
        Connection connection;
    };

    Signal() = default;
    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;

    // If a slot destroys the signal, the emission continues on its own local list and skips the
    // slots marked here.
    ~Signal()
    {
        std::lock_guard<std::mutex> guard (state->lock);
        for (auto& s : state->slots)
            s->connected = false;
    }

    // The callback must not be empty: emission calls it unchecked, and an empty std::function
    // throws.
    Connection connect (std::function<void (Args...)> callback)
    {
        auto slot = std::make_shared<Slot>();
        slot->callback = std::move (callback);
        std::lock_guard<std::mutex> guard (state->lock);
        state->slots.push_back (slot);
        return Connection (state, slot);
    }

    void disconnectAll()
    {
        std::lock_guard<std::mutex> guard (state->lock);
        for (auto& s : state->slots)
            s->connected = false;
        state->slots.clear();
    }

    size_t getNumConnections() const
    {
        std::lock_guard<std::mutex> guard (state->lock);
        return state->slots.size();
    }

    template <typename... CallArgs>
    void operator() (CallArgs&&... args) const
    {
        std::vector<std::shared_ptr<Slot>> toCall;
        {
            std::lock_guard<std::mutex> guard (state->lock);
            toCall = state->slots;
        }

        // Arguments go to each slot as lvalues; forwarding them would let an early slot move a
        // value away from later ones. With A, B and C connected, if A disconnects B and connects
        // D, this round calls A and C, and D waits for the next.
        for (auto& s : toCall)
            if (s->connected)
                s->callback (args...);
    }

private:
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace krm
