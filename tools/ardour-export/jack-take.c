/* Records what a JACK client plays: one audio input and one MIDI input, each sample and event stamped with the
   server's frame clock, for a bounded number of seconds. Used by roll-loop to take the plug-in's output from a
   rolling Ardour session.

   Usage: jack-take NAME SECONDS OUT_PREFIX
   Writes OUT_PREFIX.f32 (the audio input, 32-bit float, from the first frame taken), OUT_PREFIX.midi (one line per
   event: its frame in the audio taken, then its bytes in hex) and OUT_PREFIX.txt (first frame, frames taken, xruns,
   frame clock gaps). Prints "ready" once its ports exist and it runs; ends after SECONDS of frames, or 3 × SECONDS + 10
   of wall time. */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct
{
    uint32_t frame;
    uint8_t size;
    uint8_t bytes[3];
} Event;

static jack_port_t* audio_in;
static jack_port_t* midi_in;
static float* audio;
static size_t capacity, taken;
static Event* events;
static size_t event_capacity;
static atomic_size_t event_count;
static atomic_int done, xruns, gaps, server_gone;
static jack_nframes_t first_frame, next_frame;
static int started;

static int process (jack_nframes_t count, void* arg)
{
    (void) arg;
    if (atomic_load (&done))
        return 0;
    const jack_nframes_t now = jack_last_frame_time ((jack_client_t*) arg);
    if (!started)
    {
        started = 1;
        first_frame = now;
    }
    else if (now != next_frame)
        atomic_fetch_add (&gaps, 1);
    next_frame = now + count;

    const float* in = jack_port_get_buffer (audio_in, count);
    size_t room = capacity - taken;
    size_t n = count < room ? count : room;
    memcpy (audio + taken, in, n * sizeof (float));

    void* midi = jack_port_get_buffer (midi_in, count);
    const uint32_t total = jack_midi_get_event_count (midi);
    for (uint32_t i = 0; i < total; ++i)
    {
        jack_midi_event_t e;
        size_t at = atomic_load (&event_count);
        if (jack_midi_event_get (&e, midi, i) != 0 || at >= event_capacity)
            continue;
        events[at].frame = (uint32_t) (taken + e.time);
        events[at].size = (uint8_t) (e.size < 3 ? e.size : 3);
        memcpy (events[at].bytes, e.buffer, events[at].size);
        atomic_store (&event_count, at + 1);
    }

    taken += n;
    if (taken >= capacity)
        atomic_store (&done, 1);
    return 0;
}

static int on_xrun (void* arg)
{
    (void) arg;
    atomic_fetch_add (&xruns, 1);
    return 0;
}

static void on_shutdown (void* arg)
{
    (void) arg;
    atomic_store (&server_gone, 1);
    atomic_store (&done, 1);
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: jack-take NAME SECONDS OUT_PREFIX\n");
        return 2;
    }
    const double seconds = atof (argv[2]);
    jack_status_t status;
    jack_client_t* client = jack_client_open (argv[1], JackNoStartServer, &status);
    if (!client)
    {
        fprintf (stderr, "jack-take: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    capacity = (size_t) (seconds * jack_get_sample_rate (client));
    audio = calloc (capacity, sizeof (float));
    event_capacity = 1 << 16;
    events = calloc (event_capacity, sizeof (Event));
    audio_in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midi_in = jack_port_register (client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!audio || !events || !audio_in || !midi_in)
        return 1;
    jack_set_process_callback (client, process, client);
    jack_set_xrun_callback (client, on_xrun, NULL);
    jack_on_shutdown (client, on_shutdown, NULL);
    if (jack_activate (client) != 0)
        return 1;
    printf ("ready\n");
    fflush (stdout);

    const struct timespec tick = {0, 20 * 1000 * 1000};
    for (double waited = 0.0; !atomic_load (&done) && waited < 3.0 * seconds + 10.0; waited += 0.02)
        nanosleep (&tick, NULL);
    atomic_store (&done, 1);
    jack_deactivate (client);

    char path[4096];
    snprintf (path, sizeof path, "%s.f32", argv[3]);
    FILE* f = fopen (path, "wb");
    if (!f || fwrite (audio, sizeof (float), taken, f) != taken)
        return 1;
    fclose (f);
    snprintf (path, sizeof path, "%s.midi", argv[3]);
    f = fopen (path, "w");
    if (!f)
        return 1;
    const size_t count = atomic_load (&event_count);
    for (size_t i = 0; i < count; ++i)
    {
        fprintf (f, "%u", events[i].frame);
        for (int b = 0; b < events[i].size; ++b)
            fprintf (f, " %02x", events[i].bytes[b]);
        fprintf (f, "\n");
    }
    fclose (f);
    snprintf (path, sizeof path, "%s.txt", argv[3]);
    f = fopen (path, "w");
    if (!f)
        return 1;
    fprintf (f, "first_frame %u\ntaken %zu\nxruns %d\ngaps %d\nserver_gone %d\n", first_frame, taken,
             atomic_load (&xruns), atomic_load (&gaps), atomic_load (&server_gone));
    fclose (f);
    jack_client_close (client);
    return 0;
}
