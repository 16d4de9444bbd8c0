/* JACK client for the stand-alone application's process test: plays a 220 Hz sine into every input port
   of a client and measures what comes back from that client's output ports.

   fm_jack_probe CLIENT SECONDS
   prints "rms=<level of the returned signal>" and exits 0 when the signal came back (rms above 0.001),
   1 when it stayed silent, 2 when the client or the server could not be reached. */
#include <jack/jack.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static jack_port_t* outPort;
static jack_port_t* inPort;
static double phase, phaseStep;
static volatile int measuring;
static double sumOfSquares;
static long numMeasured;

static int process (jack_nframes_t numFrames, void* arg)
{
    (void) arg;
    float* out = (float*) jack_port_get_buffer (outPort, numFrames);
    const float* in = (const float*) jack_port_get_buffer (inPort, numFrames);

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        out[i] = (float) (0.25 * sin (phase));
        phase = fmod (phase + phaseStep, 2.0 * M_PI);

        if (measuring)
        {
            sumOfSquares += (double) in[i] * in[i];
            ++numMeasured;
        }
    }
    return 0;
}

static int connectAll (jack_client_t* client, const char* pattern, unsigned long flags, int toTarget)
{
    const char** ports = jack_get_ports (client, pattern, NULL, flags);
    int numConnected = 0;
    for (int i = 0; ports != NULL && ports[i] != NULL; ++i)
    {
        const int error = toTarget ? jack_connect (client, jack_port_name (outPort), ports[i])
                                   : jack_connect (client, ports[i], jack_port_name (inPort));
        if (error == 0)
            ++numConnected;
    }
    if (ports != NULL)
        jack_free (ports);
    return numConnected;
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: %s CLIENT SECONDS\n", argv[0]);
        return 2;
    }

    jack_status_t status;
    jack_client_t* client = jack_client_open ("fm_probe", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf (stderr, "%s: no JACK server\n", argv[0]);
        return 2;
    }

    phaseStep = 2.0 * M_PI * 220.0 / jack_get_sample_rate (client);
    outPort = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    inPort = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, NULL);

    if (outPort == NULL || inPort == NULL || jack_activate (client) != 0)
    {
        fprintf (stderr, "%s: cannot start the probe client\n", argv[0]);
        return 2;
    }

    char pattern[256];
    snprintf (pattern, sizeof (pattern), "^%s:in_", argv[1]);
    const int numInputs = connectAll (client, pattern, JackPortIsInput, 1);
    snprintf (pattern, sizeof (pattern), "^%s:out_", argv[1]);
    const int numOutputs = connectAll (client, pattern, JackPortIsOutput, 0);

    if (numInputs == 0 || numOutputs == 0)
    {
        fprintf (stderr, "%s: %s has %d input and %d output ports connected\n", argv[0], argv[1], numInputs,
                 numOutputs);
        jack_client_close (client);
        return 2;
    }

    usleep (500000); // let the signal reach the far end first
    measuring = 1;
    usleep ((useconds_t) (atof (argv[2]) * 1.0e6));
    measuring = 0;
    usleep (100000);

    const double rms = numMeasured > 0 ? sqrt (sumOfSquares / (double) numMeasured) : 0.0;
    printf ("inputs=%d outputs=%d samples=%ld rms=%g\n", numInputs, numOutputs, numMeasured, rms);

    jack_client_close (client);
    return rms > 0.001 ? 0 : 1;
}
