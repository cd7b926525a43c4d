// An ALSA playback device that throws the audio away at the pace of a real sound card: the program's audio
// thread blocks on it as on hardware, so its CPU time is what it would be with a card, and the page sees a device
// that plays. The machines that run the benchmarks and the WebKit lane have no sound card and no snd-dummy module.
//
// Build: cc -shared -fPIC -DPIC -O2 PacedNullSink.c -o libasound_module_pcm_tembrel_paced.so -lasound
// Use (an .asoundrc):
//   pcm_type.tembrel_paced { lib "/path/libasound_module_pcm_tembrel_paced.so" }
//   pcm.!default { type tembrel_paced }

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct
{
    snd_pcm_ioplug_t io;
    int timer;
    uint64_t written; // frames handed to the device since prepare
    uint64_t played;  // frames the clock has taken from them
    uint64_t reported;
    double startSeconds;
    int running;
} Paced;

static double nowSeconds (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// The clock plays one frame per sample period; when it runs out of frames it waits for the next ones, as a card
// that underruns and restarts would.
static void advance (Paced* p)
{
    if (!p->running)
        return;
    const double now = nowSeconds();
    uint64_t due = (uint64_t) ((now - p->startSeconds) * (double) p->io.rate);
    if (due > p->written)
    {
        due = p->written;
        p->startSeconds = now - (double) p->written / (double) p->io.rate;
    }
    // The position is reported within the buffer, so it never moves a whole buffer between two reports.
    const uint64_t limit = p->reported + p->io.buffer_size - 1;
    p->played = due < limit ? due : limit;
}

static int pacedStart (snd_pcm_ioplug_t* io)
{
    Paced* p = io->private_data;
    p->running = 1;
    p->startSeconds = nowSeconds() - (double) p->played / (double) io->rate;
    return 0;
}

static int pacedStop (snd_pcm_ioplug_t* io)
{
    Paced* p = io->private_data;
    p->running = 0;
    return 0;
}

static snd_pcm_sframes_t pacedPointer (snd_pcm_ioplug_t* io)
{
    Paced* p = io->private_data;
    advance (p);
    p->reported = p->played;
    return (snd_pcm_sframes_t) (p->played % io->buffer_size);
}

static snd_pcm_sframes_t pacedTransfer (snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    (void) areas;
    (void) offset;
    Paced* p = io->private_data;
    p->written += size;
    return (snd_pcm_sframes_t) size;
}

static int pacedPrepare (snd_pcm_ioplug_t* io)
{
    Paced* p = io->private_data;
    p->written = p->played = p->reported = 0;
    p->running = 0;

    // The poll descriptor ticks once a period.
    const double period = (double) io->period_size / (double) io->rate;
    struct itimerspec spec;
    spec.it_interval.tv_sec = (time_t) period;
    spec.it_interval.tv_nsec = (long) ((period - (double) (time_t) period) * 1e9);
    if (spec.it_interval.tv_sec == 0 && spec.it_interval.tv_nsec == 0)
        spec.it_interval.tv_nsec = 1000000;
    spec.it_value = spec.it_interval;
    return timerfd_settime (p->timer, 0, &spec, NULL) == 0 ? 0 : -errno;
}

static int pacedPollRevents (snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    Paced* p = io->private_data;
    (void) pfd;
    (void) nfds;
    uint64_t ticks;
    while (read (p->timer, &ticks, sizeof ticks) > 0)
    {
    }
    advance (p);
    const uint64_t queued = p->written - p->played;
    const uint64_t space = queued < io->buffer_size ? io->buffer_size - queued : 0;
    *revents = space >= io->period_size || !p->running ? POLLOUT : 0;
    return 0;
}

static int pacedClose (snd_pcm_ioplug_t* io)
{
    Paced* p = io->private_data;
    close (p->timer);
    free (p);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = pacedStart,
    .stop = pacedStop,
    .pointer = pacedPointer,
    .transfer = pacedTransfer,
    .close = pacedClose,
    .prepare = pacedPrepare,
    .poll_revents = pacedPollRevents,
};

static int setConstraints (snd_pcm_ioplug_t* io)
{
    static const unsigned int accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S24_LE,
                                           SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list (io, SND_PCM_IOPLUG_HW_ACCESS, 2, accesses)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list (io, SND_PCM_IOPLUG_HW_FORMAT, 4, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax (io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 32)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax (io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax (io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax (io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC (tembrel_paced)
{
    (void) root;
    snd_config_iterator_t i, next;
    snd_config_for_each (i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry (i);
        const char* id;
        if (snd_config_get_id (n, &id) < 0)
            continue;
        if (strcmp (id, "comment") == 0 || strcmp (id, "type") == 0 || strcmp (id, "hint") == 0)
            continue;
        SNDERR ("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -ENODEV;

    Paced* p = calloc (1, sizeof (Paced));
    if (p == NULL)
        return -ENOMEM;
    p->timer = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timer < 0)
    {
        free (p);
        return -errno;
    }

    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Paced null sink";
    p->io.callback = &callbacks;
    p->io.private_data = p;
    p->io.poll_fd = p->timer;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;

    int err = snd_pcm_ioplug_create (&p->io, name, stream, mode);
    if (err < 0)
    {
        close (p->timer);
        free (p);
        return err;
    }
    if ((err = setConstraints (&p->io)) < 0)
    {
        snd_pcm_ioplug_delete (&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL (tembrel_paced);
