#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fmtest
{
/** A JACK server of this process's own on the dummy driver (2 capture, 2 playback channels at 48 kHz, 512 frames
    unless asked otherwise), named uniquely so parallel test processes never share one; JUCE's JACK client finds it
    through JACK_DEFAULT_SERVER. isRunning() is false (with a reason) where jackd is missing or does not start. A test
    may stop it and start it again under the same name, as a person stops and starts the server of a sound card. */
class JackDummyServer
{
public:
    explicit JackDummyServer (int bufferSize = 512)
    {
        if (!juce::File ("/usr/bin/jackd").existsAsFile() || !juce::File ("/usr/bin/jack_wait").existsAsFile())
        {
            reason = "jackd is not installed (scripts/install-deps.sh installs jackd2)";
            return;
        }

        name = "fmdialogs" + juce::String (getpid()) + "_" + juce::String::toHexString (juce::Random().nextInt());
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

        if (!start (bufferSize))
            reason = serverPid > 0 ? "the JACK server did not start here" : "jackd could not be started";
    }

    ~JackDummyServer()
    {
        stop();
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    /** Starts the server (again), with the given buffer size; true once clients can reach it. */
    bool start (int bufferSize = 512)
    {
        stop();
        serverPid = spawn ({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p",
                            juce::String (bufferSize), "-C", "2", "-P", "2"});
        if (serverPid <= 0)
            return false;

        // Clients of two servers starting at once can collide in JACK's shared registry: the server runs, but the
        // first client to reach it is refused. Ask again while the server lives.
        for (int tries = 0; tries < 10 && !running; ++tries)
        {
            if (tries > 0)
            {
                if (waitpid (serverPid, nullptr, WNOHANG) != 0)
                    break;
                juce::Thread::sleep (1000);
            }
            running = waitForServer();
        }
        return running;
    }

    /** Ends the server the orderly way (its clients are told it shuts down) and waits for it. */
    void stop()
    {
        if (serverPid > 0)
        {
            kill (serverPid, SIGTERM);
            int status = 0;
            waitpid (serverPid, &status, 0);
        }
        serverPid = -1;
        running = false;
    }

    /** Gives the running server another buffer size, as another JACK client may at any time. */
    static bool setBufferSize (int frames)
    {
        const auto tool = spawn ({"jack_bufsize", juce::String (frames)});
        int status = 0;
        return tool > 0 && waitpid (tool, &status, 0) == tool && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    bool isRunning() const noexcept { return running; }
    const juce::String& getSkipReason() const noexcept { return reason; }

private:
    static bool waitForServer()
    {
        const auto waiter = spawn ({"jack_wait", "-w", "-t", "15"});
        int status = 0;
        return waiter > 0 && waitpid (waiter, &status, 0) == waiter && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    static pid_t spawn (const juce::StringArray& args)
    {
        juce::Array<char*> argv;
        for (auto& arg : args)
            argv.add (const_cast<char*> (arg.toRawUTF8()));
        argv.add (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid = 0;
        const auto result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.getRawDataPointer(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return result == 0 ? pid : -1;
    }

    juce::String name;
    juce::String reason;
    pid_t serverPid = -1;
    bool running = false;
};
} // namespace fmtest
